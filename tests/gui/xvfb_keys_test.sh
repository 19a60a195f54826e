#!/usr/bin/env bash
# The player by keyboard alone on a real X server with a window manager:
# the file opened through the menu keys, then the window's own keys, typed
# with xdotool: the arrows and pages move the bar, r switches Repeat, Space
# plays and Space stops; a driver's settings typed over; File > Exit by its
# keys ends the run.
#
#   xvfb_keys_test.sh BIN_DIR ARTEFACT_DIR
set -euo pipefail

# X with a window manager and a sound server to play into; no bus.
DESKTOP_PARTS="x wm sound"
. "$(dirname "$0")/../desktop/session.sh"
if [ "${DESKTOP_INNER:-}" != 1 ]; then
  desktop_bin "$1"; shift
  need_built "the MPEG driver" DEMO.MP2 MSND_MP2.DLL
  set -- "$1/keys"
fi
on_failure() { show_trace ' text 516 '; show_err player; failure_shot failure; }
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
open_by_keys "$wid" DEMO.MP2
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
configure_by_keys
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

exit_by_keys player
echo "passed; screenshots in $out"
