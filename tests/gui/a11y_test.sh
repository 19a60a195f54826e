#!/usr/bin/env bash
# The player window read by a screen reader: a private session bus with
# its own accessibility bus, on Xvfb with a window manager; the tree the
# window shows over AT-SPI, Play and Stop pressed through their actions,
# the read-out and the bar followed, a dialog's fields read and its Cancel
# pressed (a11y_check.py).
#
#   a11y_test.sh BIN_DIR ARTEFACT_DIR
set -euo pipefail

. "$(dirname "$0")/xlib.sh"
py=/usr/bin/python3
launcher=/usr/libexec/at-spi-bus-launcher

if [ "${1:-}" != --inner ]; then
  bin=$(cd "$1" && pwd); out=$2/a11y
  need_tools xvfb-run xauth xdotool xprop openbox dbus-run-session dbus-send
  [ -x "$launcher" ] || { echo "skipped: at-spi2-core is not installed (scripts/setup-deps.sh --test)"; exit 77; }
  "$py" -c 'import pyatspi' 2>/dev/null || { echo "skipped: python3-pyatspi is not installed (scripts/setup-deps.sh --test)"; exit 77; }
  [ -f "$bin/DEMO.MP2" ] && [ -f "$bin/MSND_MP2.DLL" ] || { echo "skipped: the MPEG driver is not built"; exit 77; }
  mkdir -p "$out"
  exec xvfb-run -a -s "-screen 0 800x600x24 -nolisten tcp" dbus-run-session -- "$0" --inner "$bin" "$out"
fi
bin=$2; out=$3
here=$(cd "$(dirname "$0")" && pwd)
new_work
cp -a "$bin/." "$work/prog/"
rm -f "$work/prog"/gui_*
lpid=

fail() {
  echo "FAILED: $*"
  echo "--- trace (without ticks):"
  grep -v ' text 516 \| pos 520 ' "$trace" || true
  echo "--- the player's standard error:"
  cat "$work/stderr" || true
  exit 1
}
trap '[ -n "$lpid" ] && kill "$lpid" 2>/dev/null; cleanup' EXIT

unset QT_QPA_PLATFORM WAYLAND_DISPLAY WIN16_SCRIPT WIN16_BACKEND QT_LINUX_ACCESSIBILITY_ALWAYS_ON
export WIN16_TRACE=$trace WIN16_RUNTIME_DIR=$work/run
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
mkdir -m 700 "$work/xdg"
export XDG_RUNTIME_DIR=$work/xdg XDG_CONFIG_HOME=$work/xdg
# The accessibility bus, switched on as a screen reader switches it on.
"$launcher" --launch-immediately >/dev/null 2>&1 &
lpid=$!
for _ in $(seq 50); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.1
done
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:ScreenReaderEnabled variant:boolean:true >/dev/null || fail "no accessibility bus"
openbox >/dev/null 2>&1 &
wpid=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
cd "$work/prog"
./maudio 2>"$work/stderr" &
pid=$!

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
wait "$pid" || fail "the player ended with status $?"
pid=
echo "passed"
