#!/usr/bin/env bash
# The player as a desktop's media widget meets it: playerctl as the client,
# on a private session bus, the player on Xvfb under openbox, its sound on a
# private PulseAudio server whose null sink's monitor is heard with parec.
#
#   mpris_desktop_test.sh BIN_DIR ARTEFACT_DIR
set -euo pipefail

# All four parts; the null sink at the rate and format the tone is read in.
DESKTOP_SINK="norewinds=1 rate=44100 channels=2 format=s16le"
. "$(dirname "$0")/../desktop/session.sh"
mpris_name=vornsound
if [ "${DESKTOP_INNER:-}" != 1 ]; then
  desktop_bin "$1"; shift
  need_built "the MPEG driver" MSND_MP2.DLL
  rm -f "$1"/mpris-*.png
fi
on_failure() {
  show_trace ' pos \| text 516 '
  show_err player
  cat "$work/logs/from_command_line.err" 2>/dev/null || true
  echo "--- the sound server's streams:"; pactl list short sink-inputs || true
  cp "$trace" "$out/mpris-trace.txt" || true
  failure_shot mpris-failure
}
need_tools playerctl gdbus parec ffmpeg python3 import
desktop_session "$@"
out=$(cd "$out" && pwd)
desktop_copy_programs
# A window mapped while the window manager starts may stay unmapped.
sleep 0.2

# The music: a tagged MP3 with a cover whose tone changes from 440 Hz to
# 1320 Hz at 4 s, and an MPEG layer II file without tags under a long
# non-ASCII name.
music=$work/music
long="Déjà vu – ein ziemlich langer Name für eine Datei"
mkdir "$music"
ffmpeg -hide_banner -loglevel error -f lavfi -i "color=red:s=16x16" -frames:v 1 "$work/cover.jpg"
ffmpeg -hide_banner -loglevel error -f lavfi -i "aevalsrc=0.5*sin(2*PI*if(lt(t\,4)\,440\,1320)*t):s=44100:d=8" \
  -i "$work/cover.jpg" -map 0 -map 1 -ac 2 -c:a libmp3lame -b:a 128k -c:v copy -id3v2_version 3 \
  -metadata title="Ünïcode Tïtle" -metadata artist="Die Künstlerin" -metadata album="Das Album" \
  -metadata track=7 "$music/tagged.mp3" 2>/dev/null ||
  { echo "skipped: ffmpeg cannot write a tagged MP3 here"; exit 77; }
ffmpeg -hide_banner -loglevel error -f lavfi -i "sine=frequency=660:sample_rate=44100:duration=1.5" -ac 2 \
  -c:a mp2 -b:a 192k -f mp2 "$music/$long.mp2"

unset WAYLAND_DISPLAY
export WIN16_BACKEND=qt WIN16_TRACE=$trace WIN16_RUNTIME_DIR=$work/run WIN16_DRIVES="C=$work/prog;D=$music"
cd "$work/prog"
start player ./maudio

prop() { mpris_get .Player "$1"; }
# in_range WHAT VALUE LO HI (decimal numbers)
in_range() {
  python3 -c "import sys; v, lo, hi = map(float, sys.argv[1:]); sys.exit(not lo <= v <= hi)" "$2" "$3" "$4" ||
    fail "$1 is $2, not within $3 .. $4"
}
# until_in WHAT LO HI CMD...: the command prints a number within LO .. HI
# within 5 seconds (a seek while playing is done at the window's next ticks)
until_in() {
  local what=$1 lo=$2 hi=$3 v=; shift 3
  for _ in $(seq 50); do
    v=$("$@" 2>/dev/null) && python3 -c "import sys; sys.exit(not $lo <= float(sys.argv[1]) <= $hi)" "$v" && return 0
    sleep 0.1
  done
  fail "$what is '$v', not within $lo .. $hi"
}
# tone: the frequency the sink plays now, from its zero crossings in 0.4 s
# (a server cycle missed on a busy machine reads a few per cent low)
tone() {
  local raw=$work/heard.raw
  # 0.6 s of mono samples; the first third, what the recorder's start holds, is left out
  timeout 5 parec --device=nul.monitor --raw --format=s16le --channels=1 --rate=44100 --latency-msec=20 2>/dev/null |
    head -c $((44100 * 2 * 6 / 10)) >"$raw" || true
  python3 - "$raw" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
s = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
s = s[len(s) // 3 :][: 44100 * 4 // 10]  # past what the recorder's start holds
loud = [x for x in s if abs(x) > 1000]
if len(s) < 44100 // 10 or len(loud) < len(s) // 4:
    print(0)
else:
    cross = sum(1 for a, b in zip(s, s[1:]) if (a < 0) != (b < 0))
    print(round(cross / 2 / (len(s) / 44100)))
EOF
}

for _ in $(seq 100); do pc status >/dev/null 2>&1 && break; sleep 0.1; done
until_is "the status with no file" Stopped pc status
wid=$(find_window '^VornSound Player$') || fail "the player's window did not appear"

# A tagged file: its tags, its cover's bytes at artUrl, its URL escaped.
pc open "file://$music/tagged.mp3"
until_is "the status after open" Playing pc status
until_is "the title" "Ünïcode Tïtle" meta xesam:title
[ "$(meta xesam:artist)" = "Die Künstlerin" ] || fail "artist: $(meta xesam:artist)"
[ "$(meta xesam:album)" = "Das Album" ] || fail "album: $(meta xesam:album)"
[ "$(meta xesam:trackNumber)" = 7 ] || fail "track number: $(meta xesam:trackNumber)"
[ "$(meta xesam:url)" = "file://$music/tagged.mp3" ] || fail "url: $(meta xesam:url)"
art=$(meta mpris:artUrl)
[[ $art == file://$work/run/* ]] || fail "artUrl $art is not in the private runtime folder"
cmp -s "$work/cover.jpg" "${art#file://}" || fail "the file at artUrl is not the embedded cover"
in_range "mpris:length (us)" "$(meta mpris:length)" 7900000 8100000
[ "$(prop CanSeek)" = "(<true>,)" ] || fail "CanSeek while playing: $(prop CanSeek)"
# Before the change of tone, the low one is heard.
in_range "the tone at the start" "$(tone)" 370 480

# Seeking while playing: the position and the sound go on from the new place.
pc position 5
until_in "the position after 'position 5'" 5 6.5 pc position
[ "$(pc status)" = Playing ] || fail "the status after a seek: $(pc status)"
in_range "the tone after the seek to 5 s" "$(tone)" 1150 1400
pc position 4-
until_in "the position after 'position 4-'" 1.5 3.5 pc position
in_range "the tone after the seek back" "$(tone)" 370 480

# Volume both ways: playerctl sets the stream's volume on the server, and
# the mixer's change is seen.
pc volume 0.5
stream_volume() { pactl list sink-inputs | sed -nE 's/^\s*Volume: .* ([0-9]+)% .*/\1/p' | head -1; }
until_is "the stream's volume" 50 stream_volume
index=$(pactl list short sink-inputs | awk '{print $1}' | head -1)
pactl set-sink-input-volume "$index" 30%
until_in "the volume the widget reads" 0.295 0.305 pc volume
# Only a number is a volume.
if mpris_call org.freedesktop.DBus.Properties.Set org.mpris.MediaPlayer2.Player Volume "<'loud'>" >/dev/null 2>&1; then
  fail "a text was taken as the volume"
fi
[ "$(stream_volume)" = 30 ] || fail "the stream's volume after a refused set: $(stream_volume)%"
# The sound server restarts (as a desktop's update restarts it): the play
# goes on in the player's new stream, which keeps the volume, and the
# widget sets it there.
kill "$desktop_pulse"
wait "$desktop_pulse" 2>/dev/null || true
desktop_sound_server
until_is "the volume of the stream on the new server" 30 stream_volume
pc volume 0.4
until_is "the stream's volume set on the new server" 40 stream_volume
until_in "the volume the widget reads on the new server" 0.395 0.405 pc volume

# Paused keeps the place; a seek while paused moves it, Play goes on there.
pc pause
until_is "the status after pause" Paused pc status
before=$(pc position)
pc position 2+
until_in "the position after 'position 2+' at $before" "$before + 1.9" "$before + 2.1" pc position
p=$(pc position)
sleep 0.3
[ "$(pc position)" = "$p" ] || fail "the position moved while paused"
pc play
until_is "the status after play" Playing pc status
in_range "the position played on from $p" "$(pc position)" "$p" "$(python3 -c "print($p + 1.5)")"
# A seek to the start while stopped: Play starts there, so it is a stop.
pc pause
until_is "the status after pause" Paused pc status
pc position 0
until_is "the status at the start" Stopped pc status
[ "$(pc position)" = 0.000000 ] || fail "position after 'position 0': $(pc position)"

# Raise brings the minimized window back up.
import -window root "$out/mpris-before-minimize.png"
xdotool windowminimize "$wid"
for _ in $(seq 50); do xdotool search --onlyvisible --name '^VornSound' 2>/dev/null | grep -qx "$wid" || break; sleep 0.1; done
mpris_call org.mpris.MediaPlayer2.Raise >/dev/null
find_window '^VornSound Player: ' >/dev/null || fail "Raise did not bring the window up"
sleep 1
import -window root "$out/mpris-raised.png"

# A file without tags: its long name is the title; played to its end it
# stops, at the end.
pc open "file://$music/$long.mp2"
until_is "the untagged file's title" "$long" meta xesam:title
[ -z "$(meta xesam:artist)" ] || fail "an untagged file has the artist $(meta xesam:artist)"
enc=$(python3 -c "import sys, urllib.parse; print('file://' + urllib.parse.quote(sys.argv[1]))" "$music/$long.mp2")
[ "$(meta xesam:url)" = "$enc" ] || fail "url: $(meta xesam:url), not $enc"
until_is "the status at the end" Stopped pc status

# Quit closes the window as File > Exit does: the program ends, exit 0.
mpris_call org.mpris.MediaPlayer2.Quit >/dev/null
finish player 0

# A file named on the command line plays once and the window closes at the
# end: a Stop would close it, so while it plays it cannot seek.
start from_command_line ./maudio "$music/tagged.mp3"
until_is "the status of a play from the command line" Playing pc status
[ "$(prop CanSeek)" = "(<false>,)" ] || fail "CanSeek while the command line's file plays: $(prop CanSeek)"
! pc position 5 2>/dev/null || fail "playerctl could seek while the command line's file plays"
pc stop
finish from_command_line 0
echo ok
