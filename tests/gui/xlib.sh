# Helpers for the tests that drive a program on a real X server; sourced,
# not run, by tests/desktop/session.sh, which defines skip and fail. The
# test sets $out (its artefact folder) and $trace.

# not_installed WHAT: the test is skipped, for WHAT is not installed
not_installed() { skip "$1 is not installed (scripts/setup-deps.sh --test)"; }
# need_tools TOOL...: the test is skipped unless each tool is installed
need_tools() {
  local tool
  for tool in "$@"; do command -v "$tool" >/dev/null || not_installed "$tool"; done
}
# wait_trace REGEX: the trace gets a matching line within 10 seconds
wait_trace() {
  for _ in $(seq 100); do grep -Eq "$1" "$trace" 2>/dev/null && return 0; sleep 0.1; done
  fail "no trace line matching: $1"
}
# find_window REGEX: a visible window of that name within 10 seconds (a
# search can fail while windows come and go: it is tried again)
find_window() {
  local w
  for _ in $(seq 100); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}
# wait_focus WID WHAT: the X input focus is on WID within 5 seconds
wait_focus() {
  for _ in $(seq 50); do [ "$(xdotool getwindowfocus)" = "$1" ] && return 0; sleep 0.1; done
  fail "the keyboard focus is on $(xdotool getwindowfocus), not on $2"
}
# black_rows PNG: how many rows of the picture are black from end to end
black_rows() {
  local h
  h=$(identify -format %h "$1")
  convert "$1" -scale "1x$h!" -depth 8 txt:- | grep -c '#000000' || true
}
# whole_first_frame WID NAME: the window's picture, taken once it is drawn
# and before anything repaints it, has no row that is black from end to
# end (a part of the first picture never shown)
whole_first_frame() {
  import -window "$1" "$out/$2.png"
  local black
  black=$(black_rows "$out/$2.png")
  [ "$black" -eq 0 ] || fail "$2: $black black rows on the first frame"
}
# row_colours PNG GEOMETRY: the pixels of a one-row crop as a string, W for
# white, B for black, . for anything else
row_colours() {
  convert "$1" -crop "$2" +repage -depth 8 txt:- | tail -n +2 |
    awk '{ printf ($3 == "#FFFFFF") ? "W" : ($3 == "#000000") ? "B" : "." }'
}

# menu_keys [-w WID] KEY...: each key in turn, 0.3 s after the one before
# (the time a menu takes to open), as a person types them; with -w, to WID
# made the active window first (by the window manager)
menu_keys() {
  if [ "$1" = -w ]; then xdotool windowactivate --sync "$2"; shift 2; fi
  local key
  for key in "$@"; do sleep 0.3; xdotool key "$key"; done
}
# open_by_keys WID NAME: File > Open from the player's keys, NAME typed into
# the dialog and Return; the title names the file, and the keyboard is back
# on the player's window WID
open_by_keys() {
  menu_keys alt+f o
  wait_trace '^[0-9]+ filedlg Open "Select Audio File to Load"'
  local dlg
  dlg=$(find_window '^Select Audio File to Load$') || fail "the Open dialog did not appear"
  wait_focus "$dlg" "the Open dialog"
  xdotool type --delay 20 "$2"
  xdotool key Return
  wait_trace "^[0-9]+ title [0-9]+ \"VornSound Player: $2\"\$"
  wait_focus "$1" "the player window after the Open dialog"
}
# configure_by_keys: Audio > MPEG driver > Configure from the player's keys;
# $cfg is the driver's dialog, which has the keyboard
configure_by_keys() {
  menu_keys alt+a m c
  wait_trace '^[0-9]+ window [0-9]+ "Standard MPEG driver" "CONFIG"$'
  cfg=$(find_window '^Standard MPEG driver$') || fail "the Configure dialog did not appear"
  wait_focus "$cfg" "the Configure dialog"
}
# exit_by_keys NAME: File > Exit from the keys of the program started as
# NAME (the focused window); it says so in its trace and ends with status 0
exit_by_keys() {
  menu_keys alt+f x
  wait_trace '^[0-9]+ exit 0$'
  finish "$1" 0
}
