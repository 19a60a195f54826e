#!/usr/bin/env bash
# The player by keyboard alone on a real X server with a window manager:
# the file opened through the menu keys, then the window's own keys, typed
# with xdotool: the arrows and pages move the bar, r switches Repeat, Space
# plays and Space stops; a driver's settings typed over; File > Exit by its
# keys ends the run.
#
#   xvfb_keys_test.sh BIN_DIR ARTEFACT_DIR
set -euo pipefail

if [ "${DESKTOP_INNER:-}" != 1 ]; then
  bin=$(cd "$1" && pwd); shift
  [ -f "$bin/DEMO.MP2" ] && [ -f "$bin/MSND_MP2.DLL" ] || { echo "skipped: the MPEG driver is not built"; exit 77; }
  export DESKTOP_BIN=$bin
  set -- "$1/keys"
fi
fail() {
  echo "FAILED: $*"
  echo "--- trace (without ticks):"
  grep -v ' text 516 ' "$trace" || true
  echo "--- the player's standard error:"
  cat "$work/logs/player.err" || true
  import -window root "$out/failure.png" || true
  exit 1
}
# X with a window manager and a sound server to play into; no bus.
DESKTOP_PARTS="x wm sound"
. "$(dirname "$0")/../desktop/session.sh"
need_tools xprop import
desktop_session "$@"
rm -f "$out"/*.png
desktop_copy_programs

export WIN16_TRACE=$trace WIN16_RUNTIME_DIR=$work/run
cd "$work/prog"
start player ./maudio

wid=$(find_window '^VornSound Player$') || fail "the player's window did not appear"
wait_focus "$wid" "the player window"
# Before a file is open the keys find nothing to do.
xdotool key space Right
xdotool key alt+f
sleep 0.3
xdotool key o
wait_trace '^[0-9]+ filedlg Open "Select Audio File to Load"'
dlg=$(find_window '^Select Audio File to Load$') || fail "the Open dialog did not appear"
wait_focus "$dlg" "the Open dialog"
xdotool type --delay 20 DEMO.MP2
xdotool key Return
wait_trace '^[0-9]+ title [0-9]+ "VornSound Player: DEMO.MP2"$'
wait_focus "$wid" "the player window after the Open dialog"
grep -Eq ' (pos 520 [1-9]|draw 506 "butUpStop")' "$trace" && fail "a key acted before a file was open"

# The bar, one key at a time: a step on, five on, a step back, five back.
step=0
for key in Right:1 Next:5 Left:-1 Prior:-5 Right:1; do
  xdotool key "${key%%:*}"
  step=$((step + ${key##*:}))
  wait_trace "^[0-9]+ pos 520 $step$"
done
xdotool key r
wait_trace '^[0-9]+ check 1020 1$'
xdotool key shift+r
wait_trace '^[0-9]+ check 1020 0$'

# Space plays from the step the bar shows, and Space stops.
xdotool key space
wait_trace '^[0-9]+ draw 506 "butUpStop" SRCCOPY$'
wait_trace '^[0-9]+ text 516 "0:00\.[1-9]'
import -window "$wid" "$out/playing.png"
xdotool key space
wait_trace '^[0-9]+ draw 506 "butUpGStop" SRCCOPY$'
import -window "$wid" "$out/stopped.png"
# Stopped, the bar moves again; playing, it did not follow the keys.
before=$(grep -c ' pos 520 ' "$trace")
xdotool key Prior
for _ in $(seq 50); do [ "$(grep -c ' pos 520 ' "$trace")" -gt "$before" ] && break; sleep 0.1; done
[ "$(grep -c ' pos 520 ' "$trace")" -gt "$before" ] || fail "Page Up after the stop did not move the bar"

# The driver's Configure dialog: Alt+B selects the buffer field, so that
# what is typed replaces what it held (200 by default); a value refused
# comes back selected after its box, and the next one typed replaces it.
xdotool key alt+a
sleep 0.3
xdotool key m
sleep 0.3
xdotool key c
wait_trace '^[0-9]+ window [0-9]+ "Standard MPEG driver" "CONFIG"$'
cfg=$(find_window '^Standard MPEG driver$') || fail "the Configure dialog did not appear"
wait_focus "$cfg" "the Configure dialog"
xdotool key alt+b
xdotool type --delay 20 7000
xdotool key Return
wait_trace '^[0-9]+ box "Driver settings" "The buffer length must be'
sleep 0.5
import -window root "$out/refused.png"
xdotool key Return
wait_trace '^[0-9]+ box-end 1$'
wait_focus "$cfg" "the Configure dialog after its box"
sleep 0.3
import -window "$cfg" "$out/selected-again.png"
xdotool type --delay 20 500
xdotool key Return
wait_trace '^[0-9]+ freelib "C:\\\\MSND_MP2.DLL"$'
[ "$(grep -c '^[0-9]* box "Driver settings"' "$trace")" -eq 1 ] || fail "500 typed after the refusal was refused too"
grep -qx 'BufferMs=500' "$work/prog/MSND_MP2.INI" || fail "the buffer saved is not 500: $(grep BufferMs "$work/prog/MSND_MP2.INI")"
wait_focus "$wid" "the player window after the Configure dialog"

xdotool key alt+f
sleep 0.3
xdotool key x
wait_trace '^[0-9]+ exit 0$'
finish player 0
echo "passed; screenshots in $out"
