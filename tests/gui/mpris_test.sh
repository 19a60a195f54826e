#!/usr/bin/env bash
# The player on the desktop's media keys and widgets: its MPRIS interface on
# a private session bus, driven with gdbus as a desktop widget drives it,
# its change signals watched with dbus-monitor. The player runs on Qt's
# offscreen platform.
#
#   mpris_test.sh BIN_DIR
set -euo pipefail

# The bus alone: the player on Qt's offscreen platform, no sound server.
DESKTOP_PARTS=bus
. "$(dirname "$0")/../desktop/session.sh"
mpris_name=vornsound
if [ "${DESKTOP_INNER:-}" != 1 ]; then
  desktop_bin "$1"; shift
  need_built "the MPEG driver" DEMO.MP2 MSND_MP2.DLL
fi
on_failure() {
  show_trace ' pos \| text 516 '
  echo "--- signals:"; cat "$signals" || true
  show_err player
}
need_tools dbus-daemon gdbus dbus-monitor
desktop_session
desktop_copy_programs
cp "$work/prog/DEMO.MP2" "$work/My Song.mp2"
cp "$work/prog/DEMO.MP2" "$work/SECOND.MP2"
signals=$work/logs/monitor.out
name=org.mpris.MediaPlayer2.$mpris_name
prop() { mpris_get .Player "$1"; }
# until_prop NAME REGEX: the property matches within 5 seconds
until_prop() {
  local v
  for _ in $(seq 50); do v=$(prop "$1") && [[ $v =~ $2 ]] && return 0; sleep 0.1; done
  fail "$1 is $v, not $2"
}
usec() { sed -E 's/.*int64 ([0-9]+).*/\1/' <<<"$1"; }

# The file's length as the read-out shows it at the last step, on the
# headless backend: the total the widget should learn.
printf 'command 1005 C:\\DEMO.MP2\nscroll 7\nmenu 1010\n' >"$work/s.txt"
(cd "$work/prog" && run length 0 env WIN16_BACKEND=headless WIN16_SCRIPT="$work/s.txt" WIN16_TRACE="$work/length.txt" \
   WIN16_RUNTIME_DIR="$work/run0" ./maudio)
last=$(sed -nE 's/.* text 516 "([0-9]+):([0-9]+)\.([0-9]+)"/\1 \2 \3/p' "$work/length.txt" | tail -1)
read -r m s h <<<"$last"
length_ms=$(( (10#$m * 60000 + 10#$s * 1000 + 10#$h * 10) * 10000 / 9999 ))

unset WAYLAND_DISPLAY
# The work folder as D:, so that the DOS names of its files do not depend on
# the other folders in /tmp, which other tests make and remove meanwhile.
export WIN16_BACKEND=qt QT_QPA_PLATFORM=offscreen WIN16_TRACE=$trace WIN16_RUNTIME_DIR=$work/run \
  WIN16_DRIVES="C=$work/prog;D=$work"
# No sound server: the volume is not the player's to change.
export PULSE_SERVER=unix:$work/no-server
cd "$work/prog"
start player ./maudio
for _ in $(seq 100); do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner $name 2>/dev/null | grep -q true && break
  sleep 0.1
done
start monitor dbus-monitor --session "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'" \
  "type='signal',interface='org.mpris.MediaPlayer2.Player',member='Seeked'"
for _ in $(seq 50); do grep -q NameAcquired "$signals" 2>/dev/null && break; sleep 0.1; done

root=$(mpris_call org.freedesktop.DBus.Properties.GetAll org.mpris.MediaPlayer2) || fail "the player is not on the bus"
[[ $root == *"'Identity': <'VornSound Player'>"* ]] || fail "Identity: $root"
[[ $root == *"'DesktopEntry': <'maudio'>"* ]] || fail "DesktopEntry: $root"
until_prop PlaybackStatus "'Stopped'"
until_prop CanPlay "false"

# Open and play a file whose name has a blank: it reaches the window as its
# short DOS alias; the widget gets the host path.
mpris_call org.mpris.MediaPlayer2.Player.OpenUri "file://$work/My%20Song.mp2" >/dev/null
until_prop PlaybackStatus "'Playing'"
until_prop CanSeek "true"
until_prop CanPause "true"
until_prop Metadata "'xesam:title': <'My Song'>"
until_prop Metadata "'xesam:url': <'file://$work/My%20Song.mp2'>"
# The length is learnt from the read-outs as the file plays: within 1 %.
until_prop Metadata "'mpris:length': <int64 [0-9]+>"
len=$(prop Metadata | sed -E "s/.*'mpris:length': <int64 ([0-9]+)>.*/\1/")
(( len >= length_ms * 990 && len <= length_ms * 1010 )) || fail "mpris:length $len for a file of $length_ms ms"

# Without a sound server the volume reads 1.0 and cannot be set.
until_prop Volume "<1.0>"
if mpris_call org.freedesktop.DBus.Properties.Set org.mpris.MediaPlayer2.Player Volume "<0.5>" >/dev/null 2>"$work/err"; then fail "the volume was set without a sound server"; fi
grep -q PropertyReadOnly "$work/err" || fail "Volume set without a server: $(cat "$work/err")"

# Pause is the window's Stop: the position stays, and Play goes on from it.
mpris_call org.mpris.MediaPlayer2.Player.Pause >/dev/null
until_prop PlaybackStatus "'Paused'"
p1=$(usec "$(prop Position)")
sleep 0.3
p2=$(usec "$(prop Position)")
(( p1 > 0 && p1 == p2 )) || fail "paused at $p1, then at $p2"
mpris_call org.mpris.MediaPlayer2.Player.Play >/dev/null
until_prop PlaybackStatus "'Playing'"
sleep 0.3
p3=$(usec "$(prop Position)")
(( p3 > p1 )) || fail "played on from $p1 to $p3"
mpris_call org.mpris.MediaPlayer2.Player.PlayPause >/dev/null
until_prop PlaybackStatus "'Paused'"
mpris_call org.mpris.MediaPlayer2.Player.PlayPause >/dev/null
until_prop PlaybackStatus "'Playing'"
mpris_call org.mpris.MediaPlayer2.Player.Stop >/dev/null
until_prop PlaybackStatus "'Paused'"

# Another file opened while one plays: it plays once the first has stopped.
mpris_call org.mpris.MediaPlayer2.Player.Play >/dev/null
until_prop PlaybackStatus "'Playing'"
mpris_call org.mpris.MediaPlayer2.Player.OpenUri "file://$work/SECOND.MP2" >/dev/null
until_prop Metadata "'xesam:title': <'SECOND'>"
until_prop PlaybackStatus "'Playing'"
until_prop Metadata "'xesam:url': <'file://$work/SECOND.MP2'>"

# A URI that is no file, or whose path a NUL would cut short, is refused.
for uri in "http://example.org/a.mp2" "file://$work/SECOND.MP2%00.txt" "file://$work/SECOND.MP2%00" "file:SECOND.MP2"; do
  if mpris_call org.mpris.MediaPlayer2.Player.OpenUri "$uri" >/dev/null 2>"$work/err"; then
    fail "OpenUri $uri was taken"
  fi
  grep -q InvalidArgs "$work/err" || fail "OpenUri $uri: $(cat "$work/err")"
done

# Seek while playing: the window stops, moves and plays on from there; the
# move is told with Seeked.
mpris_call org.mpris.MediaPlayer2.Player.Seek 1500000 >/dev/null
for _ in $(seq 50); do grep -q 'member=Seeked' "$signals" && break; sleep 0.1; done
grep -q 'member=Seeked' "$signals" || fail "no Seeked after Seek"
until_prop PlaybackStatus "'Playing'"

# Each change was announced; the position, which changes with every tick, never.
sleep 0.3
for want in '"PlaybackStatus"' 'string "Playing"' 'string "Paused"' '"xesam:title"' '"mpris:length"' '"CanPlay"'; do
  grep -q "$want" "$signals" || fail "no PropertiesChanged with $want"
done
! grep -q '"Position"' "$signals" || fail "Position was announced"
grep -Eq 'title [0-9]+ "VornSound Player: MYSONG~[0-9]\.MP2"' "$trace" || fail "the window did not open the file"

# A file the player cannot play, asked for many times at once: one box,
# and the requests while it waits are refused.
head -c 3000 /dev/urandom >"$work/BAD.MP2"
for _ in $(seq 8); do mpris_call org.mpris.MediaPlayer2.Player.OpenUri "file://$work/BAD.MP2" >/dev/null 2>&1 & done
wait $(jobs -p | grep -vx "$pid_player\|$pid_monitor") 2>/dev/null || true
for _ in $(seq 50); do grep -q ' box ' "$trace" && break; sleep 0.1; done
sleep 0.5
boxes=$(grep -c ' box ' "$trace" || true)
[ "$boxes" -eq 1 ] || fail "$boxes boxes for the requests of a file that cannot be played"
if mpris_call org.mpris.MediaPlayer2.Player.OpenUri "file://$work/SECOND.MP2" >/dev/null 2>"$work/err"; then
  fail "OpenUri was taken while a box waits"
fi
grep -q 'waits for the answer' "$work/err" || fail "OpenUri while a box waits: $(cat "$work/err")"

# Ended as a session ends it; the name goes with the player.
kill -TERM "$pid_player"
finish player 143
gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.NameHasOwner $name | grep -q false || fail "the name outlives the player"
echo "ok"
