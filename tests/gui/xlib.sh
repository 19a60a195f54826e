# Helpers for the tests that drive a program on a real X server; sourced,
# not run, by tests/desktop/session.sh. The test sets $out (its artefact
# folder) and $trace, and defines fail.

# need_tools TOOL...: the test is skipped unless each tool is installed
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/setup-deps.sh --test)"; exit 77; }
  done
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
