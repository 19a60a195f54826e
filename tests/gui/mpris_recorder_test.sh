#!/usr/bin/env bash
# The recorder as a desktop's media widget meets it: playerctl as the
# client on a private session bus, the recorder on Xvfb under openbox,
# recording the monitor of a private PulseAudio server's null sink. Play is
# Record, Stop ends the take; there is no pause, no seek, no file to open.
#
#   mpris_recorder_test.sh BIN_DIR ARTEFACT_DIR
set -euo pipefail

if [ "${DESKTOP_INNER:-}" != 1 ]; then
  bin=$(cd "$1" && pwd); shift
  [ -f "$bin/recorder" ] && [ -f "$bin/libwin16qt.so" ] ||
    { echo "skipped: the Qt backend or the recorder is not built"; exit 77; }
  export DESKTOP_BIN=$bin
fi
fail() {
  echo "FAILED: $*"
  echo "--- trace (without ticks):"; grep -v ' text 616 \| draw 620 ' "$trace" | tail -40 || true
  echo "--- the recorder's standard error:"; cat "$work/logs/recorder.err" || true
  echo "--- metadata:"; playerctl -p vornsound_recorder metadata 2>&1 || true; get .Player Metadata || true; get .Player PlaybackStatus || true
  import -window root "$out/mpris-recorder-failure.png" || true
  exit 1
}

DESKTOP_SINK="norewinds=1 rate=44100 channels=2 format=s16le"
. "$(dirname "$0")/../desktop/session.sh"
need_tools playerctl gdbus xdotool ffprobe python3 import
desktop_session "$@"
out=$(cd "$out" && pwd)
desktop_copy_programs
sleep 0.2

unset WAYLAND_DISPLAY
pactl set-default-source nul.monitor
export WIN16_BACKEND=qt WIN16_TRACE=$trace WIN16_RUNTIME_DIR=$work/run WIN16_DRIVES="C=$work/prog"
cd "$work/prog"
start recorder ./recorder

bus=org.mpris.MediaPlayer2.vornsound_recorder
pc() { playerctl -p vornsound_recorder "$@"; }
meta() { pc metadata "$1" 2>/dev/null || true; }
until_is() {
  local what=$1 want=$2 v=; shift 2
  for _ in $(seq 50); do v=$("$@" 2>/dev/null) && [ "$v" = "$want" ] && return 0; sleep 0.1; done
  fail "$what is '$v', not '$want'"
}
# get IFACE PROP: the property as gdbus prints it
get() {
  gdbus call --session --dest $bus --object-path /org/mpris/MediaPlayer2 \
    --method org.freedesktop.DBus.Properties.Get "org.mpris.MediaPlayer2$1" "$2"
}
size() { stat -c %s "$1" 2>/dev/null || echo 0; }

for _ in $(seq 100); do pc status >/dev/null 2>&1 && break; sleep 0.1; done
playerctl -l | grep -qx vornsound_recorder || fail "playerctl -l does not list the recorder: $(playerctl -l)"
wid=$(find_window '^VornSound Recorder$') || fail "the recorder's window did not appear"
until_is "the status before a take" Stopped pc status
[ "$(get "" Identity)" = "(<'VornSound Recorder'>,)" ] || fail "Identity: $(get "" Identity)"
[ "$(get "" DesktopEntry)" = "(<'vrecorder'>,)" ] || fail "DesktopEntry: $(get "" DesktopEntry)"
for p in SupportedUriSchemes SupportedMimeTypes; do
  [ "$(get "" $p)" = "(<@as []>,)" ] || fail "$p: $(get "" $p)"
done
for p in CanSeek CanPause; do
  [ "$(get .Player $p)" = "(<false>,)" ] || fail "$p: $(get .Player $p)"
done
[ "$(get .Player CanPlay)" = "(<true>,)" ] || fail "CanPlay before a take: $(get .Player CanPlay)"
# No file is opened into a recorder.
if err=$(gdbus call --session --dest $bus --object-path /org/mpris/MediaPlayer2 \
  --method org.mpris.MediaPlayer2.Player.OpenUri "file://$work/prog/x.wav" 2>&1); then
  fail "OpenUri was taken"
fi
grep -q NotSupported <<<"$err" || fail "OpenUri refused with: $err"

# Play records: the take's name is the title, its file is at the url and grows.
pc play
until_is "the status while recording" Playing pc status
until_is "the title while recording" REC0001 meta xesam:title
take=$(python3 -c "import sys, urllib.parse; print(urllib.parse.unquote(sys.argv[1][len('file://'):]))" "$(meta xesam:url)")
[ "$(basename "$take")" = REC0001.WAV ] || fail "the url names $take"
[ "$(get .Player CanPlay)" = "(<true>,)" ] || fail "CanPlay while recording: $(get .Player CanPlay)"
s1=$(size "$take"); sleep 1; s2=$(size "$take")
[ "$s2" -gt "$s1" ] || fail "the take does not grow ($s1, then $s2 bytes)"
python3 -c "import sys; sys.exit(not float(sys.argv[1]) >= 0.5)" "$(pc position)" ||
  fail "the position while recording: $(pc position)"
# Pause and PlayPause keep recording: there is nothing to resume. playerctl
# refuses a pause itself; the bus's own Pause is answered and does nothing.
! pc pause 2>/dev/null || fail "playerctl paused the recorder"
pc play-pause 2>/dev/null || true
gdbus call --session --dest $bus --object-path /org/mpris/MediaPlayer2 \
  --method org.mpris.MediaPlayer2.Player.Pause >/dev/null || fail "Pause was not answered"
sleep 0.5
[ "$(pc status)" = Playing ] || fail "the status after pause: $(pc status)"

pc stop
until_is "the status after stop" Stopped pc status
s3=$(size "$take"); sleep 0.5
[ "$(size "$take")" = "$s3" ] || fail "the take still grows after stop"
length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$take") || fail "the take is no whole WAV file"
python3 -c "import sys; sys.exit(not float(sys.argv[1]) >= 1.0)" "$length" || fail "the take lasts $length s"
import -window root "$out/mpris-recorder.png"

# File > Exit: the recorder leaves the bus and ends, exit 0.
xdotool windowactivate --sync "$wid"
sleep 0.3; xdotool key alt+f; sleep 0.3; xdotool key x
finish recorder 0
! playerctl -l 2>/dev/null | grep -qx vornsound_recorder || fail "the recorder is still on the bus"
echo ok
