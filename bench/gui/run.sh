#!/usr/bin/env bash
# CPU seconds and peak resident memory per minute of playback: the player
# showing its window on Qt's offscreen platform with a driver playing,
# beside a minimal Qt Widgets window that changes a scroll bar and a label
# every 30 ms, and the same window with only its timer ticking.
#
#   bench/gui/run.sh [BUILD_DIR] [SECONDS]     (defaults: build, 60)
#
# The player's goal: at most 0.25 CPU s per minute and 30 MB resident.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
secs=${2:-60}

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

# measure NAME COMMAND...: prints "NAME cpu-per-minute peak-MB"
measure() {
  local name=$1; shift
  /usr/bin/time -f '%U %S %M %e' -o "$work/time" "$@" >/dev/null 2>"$work/err" || true
  read -r user sys rss wall < "$work/time"
  awk -v n="$name" -v u="$user" -v s="$sys" -v r="$rss" -v w="$wall" -v secs="$secs" 'BEGIN {
    printf "%-34s %8.3f %10.1f %8.1f\n", n, (u + s) * 60 / secs, r / 1024, w }'
}

printf "%-34s %8s %10s %8s\n" "program" "CPU s/min" "peak MB" "wall s"
measure "minimal Qt window, updating" "$build/bench/bench_minimal_qt" "$secs"
measure "minimal Qt window, timer only" "$build/bench/bench_minimal_qt" --idle "$secs"
[ -x "$build/bench/bench_backend_tick" ] &&
  measure "qt backend alone, player's window" "$build/bench/bench_backend_tick" "$secs"
measure "maudio, qt offscreen, playing" env WIN16_BACKEND=qt "$prog/maudio" "$prog/SONG.MP2" | tee "$work/player"
measure "maudio, headless, playing" env WIN16_BACKEND=headless "$prog/maudio" "$prog/SONG.MP2"

read -r _ _ _ _ cpu rss _ < <(sed 's/  */ /g' "$work/player")
awk -v c="$cpu" -v r="$rss" 'BEGIN {
  ok = (c <= 0.25 && r <= 30)
  printf "player goal (<= 0.25 CPU s/min, <= 30 MB): %s\n", ok ? "met" : "MISSED"
  exit ok ? 0 : 1 }'
