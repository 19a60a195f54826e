#!/usr/bin/env bash
# A day of use on a real desktop: the programs installed into a scratch
# prefix and made the desktop's choice for sound files, a file opened the
# file manager's way (gio open), played, stopped, the bar moved, a second
# file played into the same window, three takes recorded one after another
# (WAV, MPEG Layer II, WAV) and each played back to its length, Repeat
# toggled, each program quit from its menu, and the changed settings there
# at the next start. Input is real X input (xdotool) under openbox.
#
#   day_test.sh BUILD_DIR CMAKE ARTEFACT_DIR
set -euo pipefail

DESKTOP_PARTS="bus x wm sound"
. "$(dirname "$0")/session.sh"
if [ "${DESKTOP_INNER:-}" != 1 ]; then
  export DESKTOP_BUILD=$(cd "$1" && pwd) DESKTOP_CMAKE=$2; shift 2
  [ -f "$DESKTOP_BUILD/bin/libwin16qt.so" ] && [ -f "$DESKTOP_BUILD/bin/recorder" ] ||
    skip "the Qt backend or the recorder is not built"
fi
need_tools sox twolame ffprobe gio xdg-mime import
on_failure() {
  mkdir -p "$out/day-logs"
  cp "$work"/*.trace "$work"/logs/* "$out/day-logs/" 2>/dev/null || true
  for f in "$work"/*.trace; do
    [ -f "$f" ] && { echo "--- $(basename "$f") (without ticks):"; grep -v ' text 616 \| draw 620 \| pos 520 ' "$f" | tail -40; }
  done
  failure_shot day-failure 2>/dev/null
}
desktop_session "$@"
rm -f "$out"/day-*.png
shot() { import -window root "$out/day-$1.png"; }

# Installed, and chosen for every sound type its entry names.
prefix=$work/prefix
"$DESKTOP_CMAKE" --install "$DESKTOP_BUILD" --prefix "$prefix" --component Unspecified >"$work/logs/install" ||
  fail "the install failed: $(cat "$work/logs/install")"
export PATH=$prefix/bin:$PATH XDG_DATA_DIRS=$prefix/share:/usr/local/share:/usr/share
entry=$prefix/share/applications/maudio.desktop
types=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' ' ')
run mime_default 0 xdg-mime default maudio.desktop $types
data=$XDG_DATA_HOME/vornsound/C

mkdir "$HOME/Music"
sox -n -r 44100 -c 2 -b 16 "$HOME/Music/Morning.wav" synth 6 sine 440
sox -n -r 44100 -c 2 -b 16 "$work/noon.wav" synth 2 sine 660
twolame --quiet -b 192 "$work/noon.wav" "$HOME/Music/Noon.mp2"

# seconds "M:SS.CC": the read-out in seconds
seconds() { awk -F: '{ printf "%.2f", $1 * 60 + $2 }' <<<"$1"; }
duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
# played_whole TRACE FROM FILE: the play after line FROM reached FILE's
# end: its last read-out is the file's length, to a tick of the read-out
played_whole() {
  local last want
  last=$(tail -n +$(($2 + 1)) "$1" | sed -n 's/^[0-9]* text 516 "\([0-9]*:[0-9.]*\)"$/\1/p' |
    grep -v '^0:00.00$' | tail -1)
  [ -n "$last" ] || fail "no read-out while $(basename "$3") played"
  want=$(duration "$3")
  awk -v p="$(seconds "$last")" -v w="$want" 'BEGIN { exit !(p - w < 0.1 && w - p < 0.1) }' ||
    fail "$(basename "$3") played to $last, the file lasts $want s"
}

click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
# gio_plays_whole NAME FILE TITLE: FILE opened the file manager's way (run
# as NAME) plays in the player, under TITLE, to its end
gio_plays_whole() {
  local n m
  n=$(lines_of "$ptrace")
  run "$1" 0 gio open "$2"
  wait_after "$ptrace" "$n" "^[0-9]+ title [0-9]+ \"VornSound Player: $3\"\$"
  wait_after "$ptrace" "$n" '^[0-9]+ draw 506 "butUpStop" SRCCOPY$'
  m=$(grep -n 'butUpStop' "$ptrace" | tail -1 | cut -d: -f1)
  wait_after "$ptrace" "$m" '^[0-9]+ draw 506 "butUpGStop" SRCCOPY$'
  played_whole "$ptrace" "$n" "$2"
}

# Morning: the file manager opens a WAV file; it plays.
ptrace=$work/player.trace
export WIN16_TRACE=$ptrace
run gio_open_morning 0 gio open "$HOME/Music/Morning.wav"
wid=$(find_window '^VornSound Player') || fail "the player's window did not appear"
wait_after "$ptrace" 0 '^[0-9]+ title [0-9]+ "VornSound Player: MORNING\.WAV"$'
wait_after "$ptrace" 0 ' text 516 "0:01\.'
eval "$(xdotool getwindowgeometry --shell "$wid")"
bar=$((HEIGHT - 36 + 18))   # the middle of the buttons' row, below the menu bar
shot 1-playing
# Stop, then the bar moved a page on with a click right of its thumb.
n=$(lines_of "$ptrace")
click "$wid" 50 "$bar"
wait_after "$ptrace" "$n" '^[0-9]+ draw 506 "butUpGStop" SRCCOPY$'
n=$(lines_of "$ptrace")
click "$wid" 210 "$bar"
wait_after "$ptrace" "$n" '^[0-9]+ pos 520 [1-9]'
shot 2-bar-moved
# Play from there: the read-out goes on from the new place.
n=$(lines_of "$ptrace")
click "$wid" 18 "$bar"
wait_after "$ptrace" "$n" '^[0-9]+ draw 506 "butUpStop" SRCCOPY$'
wait_after "$ptrace" "$n" ' text 516 "0:0[2-5]\.'
click "$wid" 50 "$bar"

# Noon: an MPEG file the same way goes into the same window and plays whole.
gio_plays_whole gio_open_noon "$HOME/Music/Noon.mp2" 'NOON\.MP2'
[ "$(xdotool search --onlyvisible --name '^VornSound Player' | wc -l)" -eq 1 ] ||
  fail "a second player window opened"

# Afternoon: three takes, WAV, MPEG Layer II, WAV again, with Mono chosen.
pactl set-default-source nul.monitor
rtrace=$work/recorder.trace
WIN16_TRACE=$rtrace start recorder vrecorder
rwid=$(find_window '^VornSound Recorder$') || fail "the recorder's window did not appear"
wait_after "$rtrace" 0 '^[0-9]+ draw 606 "butUpGStop" SRCCOPY$'
eval "$(xdotool getwindowgeometry --shell "$rwid")"
rbar=$((HEIGHT - 80 + 18))  # Record and Stop: 18 px into the 80-px client area
menu_keys -w "$rwid" alt+a m
wait_after "$rtrace" 0 '^[0-9]+ check 2200 1$'
take() {  # take NAME FORMAT_CHECK: records about 1.5 s into NAME
  local n
  n=$(lines_of "$rtrace")
  click "$rwid" 18 "$rbar"
  wait_after "$rtrace" "$n" '^[0-9]+ text 616 "0:01\.[5-9]'
  click "$rwid" 50 "$rbar"
  wait_after "$rtrace" "$n" '^[0-9]+ draw 606 "butUpGStop" SRCCOPY$'
  [ -s "$data/$1" ] || fail "the take $1 is not in the user's folder: $(ls "$data")"
}
take REC0001.WAV
menu_keys -w "$rwid" alt+a l
wait_after "$rtrace" 0 '^[0-9]+ check 2400 1$'
take REC0002.MP2
n=$(lines_of "$rtrace")
menu_keys -w "$rwid" alt+a l
wait_after "$rtrace" "$n" '^[0-9]+ check 2400 0$'
take REC0003.WAV
shot 3-recorded
menu_keys -w "$rwid" alt+f x
finish recorder 0

# Evening: each take played back in the player, to its recorded length.
for t in REC0001.WAV REC0002.MP2 REC0003.WAV; do
  gio_plays_whole "gio_open_${t%.*}" "$data/$t" "$t"
done

# Repeat on, the other MPEG driver chosen, then File > Exit; the player
# that gio started ends with 0.
menu_keys -w "$wid" alt+a r
wait_after "$ptrace" 0 '^[0-9]+ check 1020 1$'
menu_keys -w "$wid" alt+a m w
wait_after "$ptrace" 0 '^[0-9]+ check 4301 1$'
shot 4-settings
menu_keys -w "$wid" alt+f x
wait_after "$ptrace" 0 '^[0-9]+ exit 0$'
reaped maudio 0

# The next morning: both programs start with the settings changed, and
# Repeat, which is no setting, off again.
# again WHO PROGRAM TITLE KEPT LOST SAID: PROGRAM started again shows
# the check KEPT on, and LOST off (else SAID), and ends from its menu
again() {
  local t=$work/${1}2.trace w
  WIN16_TRACE=$t start "${1}_again" "$2"
  w=$(find_window "$3") || fail "the $1 did not start again"
  wait_after "$t" 0 "^[0-9]+ check $4 1\$" 5
  grep -q " check $5 1\$" "$t" && fail "$6"
  menu_keys -w "$w" alt+f x
  finish "${1}_again" 0
}
again player maudio '^VornSound Player' 4301 1020 "the player starts with Repeat on"
again recorder vrecorder '^VornSound Recorder$' 2200 2400 "the recorder starts in MPEG, not WAV as left"

# Nothing the launchers started ended otherwise: the player, the remote
# control that started it, and any help viewer.
echo "left by launchers (name, pid, status):"; cat "$DESKTOP_REAPED"
if awk '$1 ~ /^(maudio|maudio-remote|recorder|w16help)$/ && $3 != 0 { bad = 1 } END { exit !bad }' "$DESKTOP_REAPED"; then
  fail "programs left by launchers ended so (name, pid, status): $(cat "$DESKTOP_REAPED")"
fi
echo "passed: a day of use; screenshots in $out"
