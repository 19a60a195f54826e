#!/usr/bin/env bash
# The player window read by a screen reader: a private session bus with
# its own accessibility bus, on Xvfb with a window manager; the tree the
# window shows over AT-SPI, Play and Stop pressed through their actions,
# the read-out and the bar followed, a dialog's fields read and its Cancel
# pressed (a11y_check.py).
#
#   a11y_test.sh BIN_DIR ARTEFACT_DIR
set -euo pipefail

py=/usr/bin/python3
here=$(cd "$(dirname "$0")" && pwd)

if [ "${DESKTOP_INNER:-}" != 1 ]; then
  bin=$(cd "$1" && pwd); shift
  "$py" -c 'import pyatspi' 2>/dev/null || { echo "skipped: python3-pyatspi is not installed (scripts/setup-deps.sh --test)"; exit 77; }
  [ -f "$bin/DEMO.MP2" ] && [ -f "$bin/MSND_MP2.DLL" ] || { echo "skipped: the MPEG driver is not built"; exit 77; }
  export DESKTOP_BIN=$bin
  set -- "$1/a11y"
fi
fail() {
  echo "FAILED: $*"
  echo "--- trace (without ticks):"
  grep -v ' text 516 \| pos 520 ' "$trace" || true
  echo "--- the player's standard error:"
  cat "$work/logs/player.err" || true
  exit 1
}
# A session bus with its accessibility bus, X with a window manager, a sound
# server to play into.
DESKTOP_PARTS="bus a11y x wm sound"
. "$(dirname "$0")/../desktop/session.sh"
desktop_session "$@"
desktop_copy_programs

export WIN16_TRACE=$trace WIN16_RUNTIME_DIR=$work/run
cd "$work/prog"
start player ./maudio

wid=$(find_window '^VornSound Player$') || fail "the player's window did not appear"
"$py" "$here/a11y_check.py" closed || fail "the window before a file is open"
wait_focus "$wid" "the player window"
xdotool key alt+f
sleep 0.3
xdotool key o
dlg=$(find_window '^Select Audio File to Load$') || fail "the Open dialog did not appear"
wait_focus "$dlg" "the Open dialog"
xdotool type --delay 20 DEMO.MP2
xdotool key Return
wait_trace '^[0-9]+ title [0-9]+ "VornSound Player: DEMO.MP2"$'
"$py" "$here/a11y_check.py" open || fail "the window with a file open"
grep -Eq '^[0-9]+ draw 506 "butUpStop" SRCCOPY$' "$trace" || fail "Play through its action did not play"
import -window "$wid" "$out/after-stop.png" || true

wait_focus "$wid" "the player window"
xdotool key alt+a
sleep 0.3
xdotool key m
sleep 0.3
xdotool key c
wait_trace '^[0-9]+ window [0-9]+ "Standard MPEG driver" "CONFIG"$'
"$py" "$here/a11y_check.py" dialog || fail "the Configure dialog"
wait_trace '^[0-9]+ freelib "C:\\\\MSND_MP2.DLL"$'

wait_focus "$wid" "the player window"
xdotool key alt+f
sleep 0.3
xdotool key x
wait_trace '^[0-9]+ exit 0$'
finish player 0
echo "passed"
