#!/usr/bin/env bash
# Repeat in the window, as a person plays a sound again and again: the
# player on a real X server (Xvfb, a window manager), a private sound server
# (PulseAudio or PipeWire), the file opened from File > Open, Audio > Repeat
# and the Play button clicked with xdotool; no script. What the sink plays
# is recorded from its monitor: between the rounds the sound may pause for
# no more than one of the player's 30 ms ticks.
#
#   repeat_window_test.sh BIN_DIR ARTEFACT_DIR pulseaudio|pipewire
set -euo pipefail

# X with a window manager and the sound server named, whose null sink
# plays at the file's rate; no session bus.
DESKTOP_PARTS="x wm sound" DESKTOP_SINK="rate=44100 channels=2 format=s16le"
. "$(dirname "$0")/../desktop/session.sh"
if [ "${DESKTOP_INNER:-}" != 1 ]; then
  desktop_bin "$1"
  export DESKTOP_SOUND=$3
  set -- "$2"
fi
on_failure() {
  grep -v ' pos \| text 516 ' "$trace" | tail -20 || true
  cat "$work/logs/player.err" 2>/dev/null || true
  ps -o pid,stat,etime,cmd -p "${pid_player:-}" 2>/dev/null || true
  failure_shot repeat-failure
}
need_tools xprop import sox twolame mpg123 parec /usr/bin/python3
/usr/bin/python3 -c 'import numpy' 2>/dev/null || skip "needs python3-numpy"
need_built "the MPEG driver" MSND_MP2.DLL
desktop_session "$@"
desktop_copy_programs
# A null sink records in small blocks only while its monitor is read.
start keep_reading parec --device=nul.monitor --raw --latency-msec=10 /dev/null

printf '[Driver]\nOutput=default\nBufferMs=500\n' >"$work/prog/MSND_MP2.INI"
# A sweep loud from its first frame to its last: any pause is silence.
sox -n -r 44100 -c 2 -b 16 "$work/sweep.wav" synth 1.5 sine 300-3000 gain -3
twolame --quiet -b 192 "$work/sweep.wav" "$work/prog/SWEEP.MP2"
mpg123 -q -s "$work/prog/SWEEP.MP2" >"$work/decoded.raw"

unset WIN16_CLOCK
export WIN16_TRACE=$trace WIN16_RUNTIME_DIR=$work/w16
cd "$work/prog"
start player ./maudio
wid=$(find_window '^VornSound Player$') || fail "the player's window did not appear"
wait_trace '^[0-9]+ draw 506 "butUpGStop" SRCCOPY$'
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
open_by_keys "$wid" SWEEP.MP2
menu_keys alt+a r
wait_trace '^[0-9]+ check 1020 1$'

start heard parec --device=nul.monitor --format=s16le --rate=44100 --channels=2 --raw --latency-msec=10
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --window "$wid" 18 $((HEIGHT - 36 + 18)) click 1
wait_trace '^[0-9]+ draw 506 "butUpStop" SRCCOPY$'
sleep 5.2   # four rounds begun
kill "$pid_heard"; wait "$pid_heard" 2>/dev/null || true
exit_by_keys player

# The rounds: runs of sound; between them, the pauses. A server cycle that
# the busy machine missed (at most 1024 frames) is told and left out, as in
# the other sound tests: one inside each round, and one in the whole run
# on top of a pause between rounds.
/usr/bin/python3 - "$work/logs/heard.out" "$work/decoded.raw" <<'PY' || fail "the pauses between the rounds are too long"
import sys
import numpy as np

def runs(name):
    """The frames that are not silent (exact zeros), and the silences of
    four frames or more between them: (where, frames)."""
    pcm = np.fromfile(name, dtype=np.int16)
    pcm = pcm[: len(pcm) // 2 * 2].reshape(-1, 2)
    sound = np.nonzero(np.abs(pcm).max(axis=1) > 0)[0]
    gaps = np.diff(sound) - 1
    return pcm, sound, sound[:-1][gaps >= 4], gaps[gaps >= 4]

pcm, loud, at, pauses = runs(sys.argv[1])
if len(loud) == 0:
    sys.exit("nothing heard")
# The decoded sound's own silence: before its first frame, after its last,
# and inside it (where a pause inside a round is the sound's own).
ref, refSound, refAt, refGaps = runs(sys.argv[2])
own = (refSound[0] + len(ref) - 1 - refSound[-1]) * 1000.0 / 44100
inside = [(int(w - refSound[0]), int(g)) for w, g in zip(refAt, refGaps)]
rounds, inner, ok, missed = [], 0, True, False
cycle = 1024 * 1000.0 / 44100
start = loud[0]
for where, frames in zip(at, pauses):
    ms = frames * 1000.0 / 44100
    heard = (where - start) / 44100.0
    if any(abs(where - start - w) <= 2 and frames == g for w, g in inside):
        continue
    if heard > 1.45:  # a whole round was heard: this is the pause before the next
        ms -= own
        rounds.append(ms)
        start = where + frames + 1
        print("pause between rounds: %.1f ms" % ms)
        if ms > 30.0 and ms <= 30.0 + cycle and not missed:
            missed = True
            print("note: one server cycle (at most %.1f ms) over a tick left out" % cycle)
        elif ms > 30.0:
            ok = False
    elif frames <= 1024 and inner < len(rounds) + 1:
        inner += 1
        print("note: a server cycle of silence (%d frames) inside a round left out" % frames)
    else:
        ok = False
        print("a pause of %.1f ms inside a round, %.2f s in" % (ms, heard))
if len(rounds) < 3:
    sys.exit("only %d rounds followed one another" % (len(rounds) + 1))
sys.exit(0 if ok else 1)
PY
echo passed
