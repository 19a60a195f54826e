#!/usr/bin/env bash
# The recorder and the player started one after the other on an X server
# with a window manager, as from a desktop's menu: the recorder's window,
# frame and all, leaves the player's uncovered. Each is then ended from its
# File menu, with exit status 0.
#
#   beside_player_test.sh BIN_DIR ARTEFACT_DIR
set -euo pipefail

# X on a small screen with a window manager; neither program needs a bus
# or a sound server.
DESKTOP_PARTS="x wm" DESKTOP_SCREEN=800x600x24
. "$(dirname "$0")/../desktop/session.sh"
if [ "${DESKTOP_INNER:-}" != 1 ]; then
  desktop_bin "$1"; shift
  for f in maudio libwin16qt.so; do need_built "$f" "$f"; done
  rm -f "$1"/beside-*.png
fi
on_failure() { failure_shot beside-failure; }
need_tools xprop import
desktop_session "$@"
bin=$DESKTOP_BIN
mkdir "$work/player" "$work/prog" "$work/run"
chmod 700 "$work/run"
cp "$bin/maudio" "$bin/libwin16.so" "$bin/libwin16qt.so" "$work/player/"
cp "$bin/recorder" "$bin/libwin16.so" "$bin/libwin16qt.so" "$work/prog/"

export WIN16_RUNTIME_DIR=$work/run SDL_AUDIODRIVER=dummy

cd "$work/player"
start player ./maudio
player=$(find_window '^VornSound Player$') || fail "the player's window did not appear"
cd "$work/prog"
start recorder ./recorder
recorder=$(find_window '^VornSound Recorder$') || fail "the recorder's window did not appear"
sleep 0.5

# left top right bottom of a window with its frame
frame() {
  local x y w h l r t b
  eval "$(xdotool getwindowgeometry --shell "$1")"
  x=$X y=$Y w=$WIDTH h=$HEIGHT
  IFS=', ' read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //')
  echo "$((x - l)) $((y - t)) $((x + w + r)) $((y + h + b))"
}
read -r pl pt pr pb < <(frame "$player")
read -r rl rt rr rb < <(frame "$recorder")
import -window root "$out/beside-1-both.png"
echo "player frame $pl,$pt-$pr,$pb; recorder frame $rl,$rt-$rr,$rb"
if [ "$rl" -lt "$pr" ] && [ "$pl" -lt "$rr" ] && [ "$rt" -lt "$pb" ] && [ "$pt" -lt "$rb" ]; then
  fail "the recorder covers the player"
fi

for w in "$recorder" "$player"; do menu_keys -w "$w" alt+f x; done
finish recorder 0
finish player 0
echo "passed; screenshot in $out"
