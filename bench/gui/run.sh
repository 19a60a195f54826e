#!/usr/bin/env bash
# CPU seconds and peak resident memory per minute of playback: the player
# showing its window on Qt's offscreen platform with a driver playing,
# beside a minimal Qt Widgets window that changes a scroll bar and a label
# every 30 ms, and the same window with only its timer ticking.
#
#   bench/gui/run.sh [BUILD_DIR] [SECONDS] [ROUNDS]   (defaults: build, 60, 3)
#
# Each round runs every program once, one after the other; the figures are
# the medians over the rounds, and the player's ratio to the timer-only
# window is taken round by round, so a machine that drifts in speed still
# compares like with like.
#
# The player's goal: at most 0.25 CPU s per minute and 30 MB resident, set
# on a machine where the timer-only window costs 0.12 to 0.15 s. On another
# machine the CPU goal is read against that yardstick, at its slow end: at
# most 0.25 / 0.15 = 1.67 times the timer-only window.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
secs=${2:-60}
rounds=${3:-3}

for tool in sox twolame /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is needed (scripts/setup-deps.sh --test)" >&2; exit 2; }
done
[ -x "$build/bin/maudio" ] || { echo "run.sh: $build/bin/maudio is not built" >&2; exit 2; }
[ -x "$build/bench/bench_minimal_qt" ] || { echo "run.sh: $build/bench/bench_minimal_qt is not built" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A program folder of its own, so the settings file of the build stays as it is.
prog="$work/prog"
mkdir -p "$prog"
cp -a "$build/bin/." "$prog/"
sox -q -n -r 44100 -c 2 "$work/tone.wav" synth "$secs" sine 440 vol 0.3
twolame --quiet -b 192 "$work/tone.wav" "$prog/SONG.MP2"

export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY WIN16_SCRIPT WIN16_TRACE
export WIN16_RUNTIME_DIR="$work/run"

names=("minimal Qt window, updating" "minimal Qt window, timer only")
cmds=("$build/bench/bench_minimal_qt $secs" "$build/bench/bench_minimal_qt --idle $secs")
if [ -x "$build/bench/bench_backend_tick" ]; then
  names+=("qt backend alone, player's window")
  cmds+=("$build/bench/bench_backend_tick $secs")
fi
names+=("maudio, qt offscreen, playing" "maudio, headless, playing")
cmds+=("env WIN16_BACKEND=qt $prog/maudio $prog/SONG.MP2" "env WIN16_BACKEND=headless $prog/maudio $prog/SONG.MP2")

# One line per run: "INDEX cpu-per-minute peak-MB wall-seconds".
: > "$work/runs"
for ((r = 1; r <= rounds; r++)); do
  for i in "${!cmds[@]}"; do
    # shellcheck disable=SC2086  # each command is a word list on purpose
    /usr/bin/time -f '%U %S %M %e' -o "$work/time" ${cmds[$i]} >/dev/null 2>"$work/err" || true
    read -r user sys rss wall < "$work/time"
    awk -v i="$i" -v u="$user" -v s="$sys" -v m="$rss" -v w="$wall" -v secs="$secs" \
      'BEGIN { printf "%d %.4f %.1f %.1f\n", i, (u + s) * 60 / secs, m / 1024, w }' >> "$work/runs"
  done
done

idle=1
player=$((${#names[@]} - 2))
printf "%-34s %10s %10s %8s   (medians of %d rounds of %d s)\n" "program" "CPU s/min" "peak MB" "wall s" "$rounds" "$secs"
awk -v idle="$idle" -v player="$player" -v names="$(printf '%s\n' "${names[@]}")" '
  function median(list,    n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  BEGIN { split(names, label, "\n") }
  {
    cpu[$1] = cpu[$1] " " $2; mem[$1] = mem[$1] " " $3; wall[$1] = wall[$1] " " $4
    round[$1]++
    if ($1 == idle) base[round[$1]] = $2
    if ($1 == player) mine[round[$1]] = $2
  }
  END {
    for (i = 0; label[i + 1] != ""; i++)
      printf "%-34s %10.3f %10.1f %8.1f\n", label[i + 1], median(cpu[i]), median(mem[i]), median(wall[i])
    for (r in mine) if (base[r] > 0) ratios = ratios " " mine[r] / base[r]
    ratio = median(ratios); c = median(cpu[player]); m = median(mem[player]); y = median(cpu[idle])
    printf "\nplayer / timer-only window: %.2f (per round:%s)\n", ratio, ratios
    printf "goal as set, <= 0.25 CPU s/min and <= 30 MB: %s\n", (c <= 0.25 && m <= 30) ? "met" : "missed"
    printf "goal against the yardstick, <= 1.67 x the timer-only window (%.3f here, 0.12-0.15 where set) and <= 30 MB: %s\n",
      y, (ratio <= 0.25 / 0.15 && m <= 30) ? "met" : "MISSED"
    exit (ratio <= 0.25 / 0.15 && m <= 30) ? 0 : 1
  }' "$work/runs"
