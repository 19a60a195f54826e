#!/usr/bin/env bash
# The recorder on a real X server: Xvfb without a window manager, clicks
# and keys from xdotool, screenshots kept as test artefacts. The sound
# input is missing on purpose (only PulseAudio is tried, and no server
# answers), so Record shows its message box, which Return closes.
#
#   xvfb_test.sh BIN_DIR ARTEFACT_DIR
set -euo pipefail

# X alone: no window manager, no bus, no sound server.
DESKTOP_PARTS=x
. "$(dirname "$0")/../desktop/session.sh"
if [ "${DESKTOP_INNER:-}" != 1 ]; then
  desktop_bin "$1"; shift
  need_built "the Qt backend" libwin16qt.so
fi
on_failure() { show_trace ' text 616 \| draw 620 '; show_err recorder; failure_shot recorder-failure; }
need_tools import
desktop_session "$@"
bin=$DESKTOP_BIN
rm -f "$out"/recorder-*.png
mkdir "$work/prog"
trace=$work/trace.txt
cp "$bin/recorder" "$bin/libwin16.so" "$bin/libwin16qt.so" "$work/prog/"

shot() { import -window root "$out/recorder-$1.png"; }

export WIN16_TRACE=$trace
export SDL_AUDIODRIVER=pulseaudio PULSE_SERVER=unix:$work/no-server
cd "$work/prog"
start recorder ./recorder

wid=$(find_window '^VornSound Recorder$') || fail "the recorder's window did not appear"
wait_trace '^[0-9]+ draw 606 "butUpGStop" SRCCOPY$'
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$wid")"
menubar=$((HEIGHT - 80))   # the client area is 80 pixels high, below the menu bar
[ "$WIDTH" -eq 322 ] || fail "window width $WIDTH, not 322"
[ "$menubar" -gt 10 ] || fail "no menu bar above the client area (height $HEIGHT)"
shot 1-start

# Audio > Mono from the keyboard
xdotool windowfocus --sync "$wid"
xdotool key alt+a
sleep 0.3
shot 2-audio-menu
xdotool key m
wait_trace '^[0-9]+ check 2200 1$'

# Record with the mouse: no input, so a box says so and nothing is made
xdotool mousemove --window "$wid" 18 $((menubar + 18)) click 1
wait_trace '^[0-9]+ box "VornSound Recorder" "There is no sound input to record from!'
box=$(find_window '^VornSound Recorder$' | tail -1)
sleep 0.3
shot 3-no-input
xdotool key Return
wait_trace '^[0-9]+ box-end 1$'
[ -e REC0001.WAV ] && fail "a file was made without an input"
grep -q ' enable 606 1$' "$trace" && fail "Stop was enabled without an input"

xdotool windowfocus --sync "$wid"
exit_by_keys recorder
grep -q '^Channels=1' VREC.ini || fail "VREC.ini does not keep Mono: $(cat VREC.ini)"
echo "passed; screenshots in $out"
