#!/usr/bin/env bash
# The player on a real X server: Xvfb without a window manager, keys and
# clicks from xdotool, screenshots of each step kept as test artefacts.
#
#   xvfb_test.sh BIN_DIR ARTEFACT_DIR
set -euo pipefail

# X alone: no window manager, no bus, no sound server.
DESKTOP_PARTS=x
. "$(dirname "$0")/../desktop/session.sh"
if [ "${DESKTOP_INNER:-}" != 1 ]; then
  desktop_bin "$1"; shift
  need_built "the MPEG driver" DEMO.MP2 MSND_MP2.DLL
fi
on_failure() { show_trace ' pos \| text 516 '; show_err player; failure_shot failure; }
need_tools xprop import
desktop_session "$@"
rm -f "$out"/*.png
desktop_copy_programs

shot() { import -window root "$out/$1.png"; }

export WIN16_TRACE=$trace
cd "$work/prog"
start player ./maudio

wid=$(find_window '^VornSound Player$') || fail "the player's window did not appear"
wait_trace '^[0-9]+ draw 506 "butUpGStop" SRCCOPY$'
sleep 0.3  # drawn; give the first picture time to reach the screen, no more
whole_first_frame "$wid" 0-first-frame
eval "$(xdotool getwindowgeometry --shell "$wid")"
menubar=$((HEIGHT - 36))   # the client area is 36 pixels high, below the menu bar
[ "$WIDTH" -eq 322 ] || fail "window width $WIDTH, not 322"
[ "$menubar" -gt 10 ] || fail "no menu bar above the client area (height $HEIGHT)"
shot 1-start
# The desktop tells the program apart by its module name.
class=$(xprop -id "$wid" WM_CLASS) || fail "the window has no WM_CLASS"
[ "$class" = 'WM_CLASS(STRING) = "maudio", "maudio"' ] || fail "the window's $class, not maudio"

# The player's window is a modal dialog: it has the keyboard as it opens.
wait_focus "$wid" "the player window"
xdotool key alt+h
wait_trace '^[0-9]+ help "C:\\\\VORNSND.HLP" 1 300$'
help=$(find_window 'VORNSND.HLP') || fail "the help viewer did not open"
shot 2-help

# Without a window manager nothing raises a window for us: the help viewer
# stays on top of the player until the player is raised.
xdotool windowraise "$wid"
xdotool windowfocus --sync "$wid"
xdotool key alt+f
sleep 0.3
shot 3-file-menu
xdotool key o
wait_trace '^[0-9]+ filedlg Open "Select Audio File to Load"'
dlg=$(find_window '^Select Audio File to Load$') || fail "the Open dialog did not appear"
xdotool windowraise "$dlg"
sleep 0.3
shot 4-open-dialog
wait_focus "$dlg" "the Open dialog"
xdotool type --delay 20 DEMO.MP2
xdotool key Return
wait_trace '^[0-9]+ title [0-9]+ "VornSound Player: DEMO.MP2"$'
wait_focus "$wid" "the player window after the Open dialog"

# Dragging the thumb, the bar shows one thumb and its two arrows: each is a
# raised box whose black outline meets a white edge once along the bar's
# middle row (the bar is at 70,10 to 230,26 of the client area).
boxes_in_bar() {
  import -window "$wid" "$out/$1.png"
  row_colours "$out/$1.png" 160x1+70+$((menubar + 18)) | { grep -o BW || true; } | wc -l
}
xdotool mousemove --window "$wid" 93 $((menubar + 18)) mousedown 1
for x in 96 104 120 150 180 160 130; do
  xdotool mousemove --window "$wid" "$x" $((menubar + 18))
  sleep 0.05
done
wait_trace '^[0-9]+ pos 520 [1-9]'
sleep 0.2
n=$(boxes_in_bar 4a-dragging)
[ "$n" -eq 3 ] || fail "while dragged the bar shows $n boxes, not a thumb and two arrows"
xdotool mouseup 1
sleep 0.3
n=$(boxes_in_bar 4a-dragged)
[ "$n" -eq 3 ] || fail "after the drag the bar shows $n boxes, not a thumb and two arrows"

# A driver's Configure dialog, whole on its first frame; Cancel closes it.
xdotool windowfocus --sync "$wid"
menu_keys alt+a m c
wait_trace '^[0-9]+ window [0-9]+ "Standard MPEG driver" "CONFIG"$'
cfg=$(find_window '^Standard MPEG driver$') || fail "the Configure dialog did not appear"
sleep 0.2
whole_first_frame "$cfg" 4b-configure
xdotool mousemove --window "$cfg" 336 162 click 1
for _ in $(seq 50); do xdotool search --onlyvisible --name '^Standard MPEG driver$' >/dev/null 2>&1 || break; sleep 0.1; done
xdotool search --onlyvisible --name '^Standard MPEG driver$' >/dev/null 2>&1 && fail "Cancel did not close the Configure dialog"
xdotool windowfocus --sync "$wid"

xdotool mousemove --window "$wid" 18 $((menubar + 18)) click 1
wait_trace '^[0-9]+ draw 506 "butUpStop" SRCCOPY$'
wait_trace '^[0-9]+ text 516 "0:01\.'
shot 5-playing
xdotool mousemove --window "$wid" 50 $((menubar + 18)) click 1
wait_trace '^[0-9]+ draw 506 "butUpGStop" SRCCOPY$'
shot 6-stopped

# The driver's Configure dialog from the keyboard: it takes the focus as it
# opens and gives it back as it closes, with no window manager to do it.
xdotool windowfocus --sync "$wid"
configure_by_keys
xdotool key alt+d alt+Down
sleep 0.3
shot 7-combo-dropped
xdotool key Down Return
wait_trace '^[0-9]+ pick 101 1$'
xdotool key Escape
wait_trace '^[0-9]+ freelib "C:\\\\MSND_MP2.DLL"$'
wait_focus "$wid" "the player window"
shot 8-configure-closed

exit_by_keys player
grep -q 'help "C:\\\\VORNSND.HLP" 2 0' "$trace" || fail "Exit did not close the help"
for _ in $(seq 50); do xdotool search --name 'VORNSND.HLP' >/dev/null 2>&1 || break; sleep 0.1; done
xdotool search --name 'VORNSND.HLP' >/dev/null 2>&1 && fail "the help viewer is still open"
# No session bus: neither the player nor its help viewer may start one.
[ -e "$desktop_bus_launches" ] && fail "a session bus was started through X11: dbus-launch $(cat "$desktop_bus_launches")"
[ -s "$work/logs/player.err" ] && { echo "--- the player's standard error:"; cat "$work/logs/player.err"; }
echo "passed; screenshots in $out"
