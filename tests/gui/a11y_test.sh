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

# A session bus with its accessibility bus, X with a window manager, a sound
# server to play into.
DESKTOP_PARTS="bus a11y x wm sound"
. "$(dirname "$0")/../desktop/session.sh"
if [ "${DESKTOP_INNER:-}" != 1 ]; then
  desktop_bin "$1"; shift
  "$py" -c 'import pyatspi' 2>/dev/null || not_installed python3-pyatspi
  need_built "the MPEG driver" DEMO.MP2 MSND_MP2.DLL
  set -- "$1/a11y"
fi
on_failure() { show_trace ' text 516 \| pos 520 '; show_err player; }
desktop_session "$@"
desktop_copy_programs

export WIN16_TRACE=$trace WIN16_RUNTIME_DIR=$work/run
cd "$work/prog"
start player ./maudio

wid=$(find_window '^VornSound Player$') || fail "the player's window did not appear"
"$py" "$here/a11y_check.py" closed || fail "the window before a file is open"
wait_focus "$wid" "the player window"
open_by_keys "$wid" DEMO.MP2
"$py" "$here/a11y_check.py" open || fail "the window with a file open"
grep -Eq '^[0-9]+ draw 506 "butUpStop" SRCCOPY$' "$trace" || fail "Play through its action did not play"
import -window "$wid" "$out/after-stop.png" || true

wait_focus "$wid" "the player window"
menu_keys alt+a m c
wait_trace '^[0-9]+ window [0-9]+ "Standard MPEG driver" "CONFIG"$'
"$py" "$here/a11y_check.py" dialog || fail "the Configure dialog"
wait_trace '^[0-9]+ freelib "C:\\\\MSND_MP2.DLL"$'

wait_focus "$wid" "the player window"
exit_by_keys player
echo "passed"
