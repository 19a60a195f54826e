#!/usr/bin/env bash
# The player on a Wayland compositor: weston (its X11 output, inside Xvfb,
# drawn with pixman so that it keeps two buffers per window), the thumb
# dragged through Qt's input. The window must show its newest pixels: the
# whole client area, one thumb where it was let go.
#
#   wayland_test.sh BIN_DIR ARTEFACT_DIR
set -euo pipefail

# X alone, for weston's X11 output to stand on.
DESKTOP_PARTS=x DESKTOP_SCREEN=800x600x24
. "$(dirname "$0")/../desktop/session.sh"
if [ "${DESKTOP_INNER:-}" != 1 ]; then
  desktop_bin "$1"; shift
  plugins=$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland-generic.so' 2>/dev/null | head -1)
  [ -n "$plugins" ] || skip "Qt's Wayland platform is not installed (qt6-wayland)"
  need_built "the MPEG driver" DEMO.MP2 MSND_MP2.DLL
  rm -f "$1"/wayland-*.png
fi
on_failure() {
  echo "--- weston:"; tail -20 "$work/logs/weston.err" || true
  show_err player
  failure_shot wayland-failure
}
need_tools weston import convert
desktop_session "$@"
desktop_copy_programs

start weston weston --backend=x11-backend.so --use-pixman --socket=wl-test --width=640 --height=400 --idle-time=0
for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/wl-test" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/wl-test" ] || fail "weston did not start"

# Open the demo, then drag the thumb from the start to the middle in small
# steps and let it go; the run ends by itself after the last picture.
cat >"$work/input.txt" <<'EOF'
wait 800
menu File/Open...
wait 400
file DEMO.MP2
wait 600
press 93 18
EOF
for x in 96 100 104 110 118 126 134 140; do printf 'wait 60\nmove %d 18\n' "$x" >>"$work/input.txt"; done
printf 'wait 100\nrelease 140 18\nwait 3000\nmenu File/Exit\n' >>"$work/input.txt"

cd "$work/prog"
start player env -u DISPLAY WAYLAND_DISPLAY=wl-test QT_QPA_PLATFORM=wayland WIN16_BACKEND=qt \
  WIN16_QT_INPUT="$work/input.txt" WIN16_TRACE="$trace" WIN16_RUNTIME_DIR="$work/run" ./maudio
# The drag ends about half a second after it first moves the position; the
# picture is taken well inside the wait that follows.
for _ in $(seq 150); do grep -Eq ' pos 520 [1-9]' "$trace" 2>/dev/null && break; sleep 0.1; done
grep -Eq ' pos 520 [1-9]' "$trace" || fail "the drag never moved the position"
sleep 1.5
# weston's output is the top left 640 x 400 of the X screen
import -window root -crop 640x400+0+0 +repage "$out/wayland-dragged.png"

# The scroll bar's top outline: the first row with a run of 160 black pixels.
bar=$(convert "$out/wayland-dragged.png" -depth 8 txt:- | tail -n +2 |
  awk -F'[,: ]+' '$2 != y { y = $2; run = 0 } { run = ($0 ~ /#000000/) ? run + 1 : 0 }
                  run == 160 { print $1 - 159, $2; exit }') || true  # awk leaves early
[ -n "$bar" ] || fail "no scroll bar in the picture"
read -r bx by <<<"$bar"
# The client area (the bar stands at 70,10 in it) has no black row...
convert "$out/wayland-dragged.png" -crop "322x36+$((bx - 70))+$((by - 10))" +repage "$out/wayland-client.png"
black=$(black_rows "$out/wayland-client.png")
[ "$black" -eq 0 ] || fail "$black black rows in the client area"
# ...and the bar's middle row shows one thumb and the two arrows.
row=$(row_colours "$out/wayland-dragged.png" "160x1+$bx+$((by + 8))")
boxes=$(grep -o BW <<<"$row" | wc -l) || true
[ "$boxes" -eq 3 ] || fail "the bar shows $boxes boxes, not a thumb and two arrows: $row"
# The thumb stands where the last position puts it: its outline 15 pixels
# in, plus its share of the 114 pixels of room (range 0 to 9999).
pos=$(grep -Eo ' pos 520 [0-9]+' "$trace" | tail -1 | awk '{ print $3 }')
want=$((15 + (pos * 114 + 4999) / 9999))
thumb=$(grep -ob BW <<<"$row" | sed -n 2p | cut -d: -f1)
[ "$thumb" -eq "$want" ] || fail "the thumb is drawn at $thumb, not at $want for position $pos: $row"
finish player 0
echo "passed; pictures in $out"
