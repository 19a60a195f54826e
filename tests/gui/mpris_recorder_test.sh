#!/usr/bin/env bash
# The recorder as a desktop's media widget meets it: playerctl as the
# client on a private session bus, the recorder on Xvfb under openbox,
# recording the monitor of a private PulseAudio server's null sink. Play is
# Record, Stop ends the take; there is no pause, no seek, no file to open.
#
#   mpris_recorder_test.sh BIN_DIR ARTEFACT_DIR
set -euo pipefail

DESKTOP_SINK="norewinds=1 rate=44100 channels=2 format=s16le"
. "$(dirname "$0")/../desktop/session.sh"
mpris_name=vornsound_recorder
if [ "${DESKTOP_INNER:-}" != 1 ]; then
  desktop_bin "$1"; shift
  need_built "the Qt backend or the recorder" recorder libwin16qt.so
fi
on_failure() {
  show_trace ' text 616 \| draw 620 ' 40
  show_err recorder
  echo "--- metadata:"; pc metadata 2>&1 || true; mpris_get .Player Metadata || true; mpris_get .Player PlaybackStatus || true
  failure_shot mpris-recorder-failure
}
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

size() { stat -c %s "$1" 2>/dev/null || echo 0; }

for _ in $(seq 100); do pc status >/dev/null 2>&1 && break; sleep 0.1; done
playerctl -l | grep -qx vornsound_recorder || fail "playerctl -l does not list the recorder: $(playerctl -l)"
wid=$(find_window '^VornSound Recorder$') || fail "the recorder's window did not appear"
until_is "the status before a take" Stopped pc status
[ "$(mpris_get "" Identity)" = "(<'VornSound Recorder'>,)" ] || fail "Identity: $(mpris_get "" Identity)"
[ "$(mpris_get "" DesktopEntry)" = "(<'vrecorder'>,)" ] || fail "DesktopEntry: $(mpris_get "" DesktopEntry)"
for p in SupportedUriSchemes SupportedMimeTypes; do
  [ "$(mpris_get "" $p)" = "(<@as []>,)" ] || fail "$p: $(mpris_get "" $p)"
done
for p in CanSeek CanPause; do
  [ "$(mpris_get .Player $p)" = "(<false>,)" ] || fail "$p: $(mpris_get .Player $p)"
done
[ "$(mpris_get .Player CanPlay)" = "(<true>,)" ] || fail "CanPlay before a take: $(mpris_get .Player CanPlay)"
# No file is opened into a recorder.
if err=$(mpris_call org.mpris.MediaPlayer2.Player.OpenUri "file://$work/prog/x.wav" 2>&1); then
  fail "OpenUri was taken"
fi
grep -q NotSupported <<<"$err" || fail "OpenUri refused with: $err"

# Play records: the take's name is the title, its file is at the url and grows.
pc play
until_is "the status while recording" Playing pc status
until_is "the title while recording" REC0001 meta xesam:title
take=$(python3 -c "import sys, urllib.parse; print(urllib.parse.unquote(sys.argv[1][len('file://'):]))" "$(meta xesam:url)")
[ "$(basename "$take")" = REC0001.WAV ] || fail "the url names $take"
[ "$(mpris_get .Player CanPlay)" = "(<true>,)" ] || fail "CanPlay while recording: $(mpris_get .Player CanPlay)"
s1=$(size "$take"); sleep 1; s2=$(size "$take")
[ "$s2" -gt "$s1" ] || fail "the take does not grow ($s1, then $s2 bytes)"
python3 -c "import sys; sys.exit(not float(sys.argv[1]) >= 0.5)" "$(pc position)" ||
  fail "the position while recording: $(pc position)"
# Pause and PlayPause keep recording: there is nothing to resume. playerctl
# refuses a pause itself; the bus's own Pause is answered and does nothing.
! pc pause 2>/dev/null || fail "playerctl paused the recorder"
pc play-pause 2>/dev/null || true
mpris_call org.mpris.MediaPlayer2.Player.Pause >/dev/null || fail "Pause was not answered"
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
menu_keys -w "$wid" alt+f x
finish recorder 0
! playerctl -l 2>/dev/null | grep -qx vornsound_recorder || fail "the recorder is still on the bus"
echo ok
