# A private desktop session for the tests that start the real programs;
# sourced, not run. It gives a test, each part on request:
#   - a session bus of its own (dbus-run-session),
#   - an X server (Xvfb) with a real window manager (openbox),
#   - a sound server (PulseAudio with the null sink "nul"),
#   - its own HOME, XDG runtime, data, config and cache folders,
# and runs the programs so that every one is waited for and its exit status
# checked: a signal, a sanitizer's report or "Segmentation fault" in its
# output fails the test as a wrong status does.
#
# A test sets, before `desktop_session "$@"`:
#   DESKTOP_PARTS  words among: bus x wm sound a11y (default: the first
#                  four); without x the programs run on Qt's offscreen
#                  platform; a11y is the accessibility bus, on the session bus
#   DESKTOP_SINK   more options for the null sink, e.g. "norewinds=1"
#   DESKTOP_SCREEN the X screen (default 1024x768x24)
#   DESKTOP_SOUND  the sound server: pulseaudio (default) or pipewire (with
#                  pipewire-pulse and wireplumber, on a bus of their own)
# and defines `on_failure` if it wants more said when it fails (show_trace,
# show_err, failure_shot). After the call $work is a scratch folder removed
# at the end, $out the artefacts.
# Without the bus no program may start one through X11 (libdbus runs the
# dbus-launch on the PATH): the one the session puts there refuses, and
# notes each call in $desktop_bus_launches.
#
#   session.sh's caller: TEST.sh ARTEFACT_DIR [ARGS...]

DESKTOP_PARTS=${DESKTOP_PARTS:-bus x wm sound}

desktop_a11y_launcher=/usr/libexec/at-spi-bus-launcher

desktop_no_x=75

# desktop_x_answers: the session's X server answers within 5 s
desktop_x_answers() {
  for _ in $(seq 50); do xprop -root >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

desktop_has() { case " $DESKTOP_PARTS " in *" $1 "*) return 0 ;; esac; return 1; }

# skip REASON: the test is skipped, with status 77 (ctest's SKIP_RETURN_CODE)
skip() { echo "skipped: $*"; exit 77; }

# need_tools, find_window and the program's steps by keys, shared with the
# tests on a bare X server
. "$(dirname "${BASH_SOURCE[0]}")/../gui/xlib.sh"

# fail MESSAGE: the test fails; what on_failure shows follows MESSAGE
fail() {
  echo "FAILED: $*"
  if declare -F on_failure >/dev/null; then on_failure; fi
  exit 1
}
# show_trace TICKS [LAST]: the trace without the lines matching TICKS (the
# ticks), its LAST lines only if given
show_trace() {
  echo "--- trace (without ticks):"
  if [ -n "${2:-}" ]; then
    grep -v "$1" "${trace:-}" | tail -"$2" || true
  else
    grep -v "$1" "${trace:-}" || true
  fi
}
# show_err NAME: the standard error of the program started as NAME
show_err() { echo "--- the $1's standard error:"; cat "${work:-}/logs/$1.err" || true; }
# failure_shot NAME: the screen as the test failed, in $out/NAME.png
failure_shot() { [ -z "${out:-}" ] || import -window root "$out/$1.png" || true; }

# desktop_bin DIR: the programs the test starts are those built in DIR
desktop_bin() {
  DESKTOP_BIN=$(cd "$1" && pwd)
  export DESKTOP_BIN
}
# need_built WHAT FILE...: the test is skipped, saying that WHAT is not
# built, unless each FILE is in $DESKTOP_BIN
need_built() {
  local what=$1 file; shift
  for file in "$@"; do [ -f "$DESKTOP_BIN/$file" ] || skip "$what is not built"; done
}

# desktop_session "$@": from the test's own start, runs the test again
# inside the session's bus and X server; inside, starts the window manager
# and the sound server and returns. $1 is the artefact folder (without
# one, a scratch folder).
desktop_session() {
  if [ "${DESKTOP_INNER:-}" != 1 ]; then
    local tools=()
    desktop_has bus && tools+=(dbus-run-session)
    desktop_has x && tools+=(xvfb-run xauth xdotool xprop)
    desktop_has wm && tools+=(openbox)
    if desktop_has sound; then
      case ${DESKTOP_SOUND:-pulseaudio} in
        pulseaudio) tools+=(pulseaudio pactl) ;;
        pipewire) tools+=(pipewire pipewire-pulse wireplumber dbus-run-session pactl) ;;
        *) fail "no sound server named ${DESKTOP_SOUND}" ;;
      esac
    fi
    desktop_has a11y && tools+=(dbus-send)
    need_tools "${tools[@]}"
    if desktop_has a11y; then
      desktop_has bus || fail "the accessibility bus needs the session bus"
      [ -x "$desktop_a11y_launcher" ] || not_installed at-spi2-core
    fi
    export DESKTOP_INNER=1
    # The programs that launchers leave behind end as children of reap.py,
    # which notes each one's status in $DESKTOP_REAPED.
    DESKTOP_REAPED=$(mktemp)
    export DESKTOP_REAPED
    local cmd=(python3 "$(dirname "${BASH_SOURCE[0]}")/reap.py" "$DESKTOP_REAPED" "$BASH" "$0" "$@")
    desktop_has x && cmd=(xvfb-run -a -s "-screen 0 ${DESKTOP_SCREEN:-1024x768x24} -nolisten tcp" "${cmd[@]}")
    if desktop_has bus; then
      cmd=(dbus-run-session -- "${cmd[@]}")
    else
      unset DBUS_SESSION_BUS_ADDRESS
    fi
    # No outer display, sound server or bus reaches the session.
    unset DISPLAY WAYLAND_DISPLAY PULSE_SERVER
    desktop_has x || export QT_QPA_PLATFORM=offscreen
    desktop_has x && unset QT_QPA_PLATFORM
    # dbus-daemon's notes that it cannot raise its descriptor limit and that
    # a client became a monitor say nothing about the test.
    exec 2> >(grep -v 'Failed to set fd limit\|became a monitor\|Monitoring connection' >&2)
    # xvfb-run -a can take a display another session takes at the same
    # moment; the run inside then finds no X server, says so with status
    # $desktop_no_x and is tried again on another display.
    local status
    for _ in 1 2 3; do
      status=0
      : >"$DESKTOP_REAPED"  # the try before removed it as it ended
      "${cmd[@]}" || status=$?
      [ "$status" -ne "$desktop_no_x" ] && exit "$status"
    done
    echo "FAILED: no X server answered in three tries"
    exit 1
  fi
  if desktop_has x && ! desktop_x_answers; then
    echo "the X server on $DISPLAY does not answer; another display is tried" >&2
    exit "$desktop_no_x"
  fi
  work=$(mktemp -d)
  out=${1:-$work/artefacts}
  mkdir -p "$out"
  desktop_pids=()
  trap desktop_end EXIT
  mkdir -p "$work/home" "$work/data" "$work/config" "$work/cache" "$work/logs"
  mkdir -m 700 "$work/xdg"
  export HOME=$work/home XDG_RUNTIME_DIR=$work/xdg XDG_DATA_HOME=$work/data
  export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
  unset WIN16_SCRIPT WIN16_BACKEND WIN16_TRACE WIN16_RUNTIME_DIR
  # Services the bus starts on demand (gvfs for gio) get the session's own
  # folders and display, not those of the user running the tests; gvfs
  # mounts no FUSE folder in the runtime folder, which would outlive it.
  export GVFS_DISABLE_FUSE=1
  if desktop_has bus; then
    dbus-update-activation-environment HOME XDG_RUNTIME_DIR XDG_DATA_HOME XDG_CONFIG_HOME \
      XDG_CACHE_HOME GVFS_DISABLE_FUSE ${DISPLAY:+DISPLAY} ${XAUTHORITY:+XAUTHORITY} ||
      fail "the session bus does not take the session's environment"
  fi
  if ! desktop_has bus; then
    mkdir "$work/bin"
    desktop_bus_launches=$work/logs/dbus-launch
    printf '#!/bin/sh\necho "$*" >>"%s"\nexit 1\n' "$desktop_bus_launches" >"$work/bin/dbus-launch"
    chmod +x "$work/bin/dbus-launch"
    export PATH=$work/bin:$PATH
  fi
  if desktop_has wm; then
    openbox --sm-disable >"$work/logs/openbox" 2>&1 &
    desktop_wm=$!
    for _ in $(seq 50); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
      sleep 0.1
    done
    if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      # The display lost to another session between the check above and
      # now: tried again on another one, as a display that never answered.
      if grep -q 'Failed to open the display' "$work/logs/openbox"; then
        echo "openbox found no X server on $DISPLAY; another display is tried" >&2
        exit "$desktop_no_x"
      fi
      fail "openbox did not start: $(cat "$work/logs/openbox")"
    fi
  fi
  if desktop_has a11y; then
    # The accessibility bus, switched on as a screen reader switches it on.
    unset QT_LINUX_ACCESSIBILITY_ALWAYS_ON
    "$desktop_a11y_launcher" --launch-immediately >"$work/logs/a11y" 2>&1 &
    desktop_a11y=$!
    for _ in $(seq 50); do
      dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
      sleep 0.1
    done
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
      string:org.a11y.Status string:ScreenReaderEnabled variant:boolean:true >/dev/null ||
      fail "no accessibility bus: $(cat "$work/logs/a11y")"
  fi
  if desktop_has sound; then
    desktop_sound_server
  fi
}

# The sound server with the null sink "nul" as its default output; its
# clients find it through XDG_RUNTIME_DIR and start no other.
desktop_sound_server() {
  mkdir -p "$HOME/.config/pulse"
  echo "autospawn = no" >"$HOME/.config/pulse/client.conf"
  local sink="module-null-sink sink_name=nul${DESKTOP_SINK:+ $DESKTOP_SINK}"
  if [ "${DESKTOP_SOUND:-pulseaudio}" = pipewire ]; then
    # The server's clock at the sink's rate, where the test names one.
    local rate
    rate=$(sed -nE 's/(^|.* )rate=([0-9]+).*/\2/p' <<<"${DESKTOP_SINK:-}")
    if [ -n "$rate" ]; then
      mkdir -p "$HOME/.config/pipewire/pipewire.conf.d"
      echo "context.properties = { default.clock.rate = $rate default.clock.allowed-rates = [ $rate ] }" \
        >"$HOME/.config/pipewire/pipewire.conf.d/rate.conf"
    fi
    # A group of its own, ended as one: the bus, pipewire, its session
    # manager and its PulseAudio server.
    setsid dbus-run-session -- sh -c "pipewire & sleep 0.3; wireplumber & pipewire-pulse & wait" \
      >"$work/logs/pipewire" 2>&1 &
    desktop_pipewire=$!
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl info 2>/dev/null | grep -q 'on PipeWire' || fail "PipeWire did not start: $(cat "$work/logs/pipewire")"
    pactl load-module $sink >/dev/null || fail "the sound server took no null sink"
    for _ in $(seq 50); do pactl list short sinks | grep -q $'\tnul\t' && break; sleep 0.1; done
  else
    pulseaudio --daemonize=no --exit-idle-time=-1 -n --enable-memfd=no --load="$sink" \
      --load="module-native-protocol-unix" >"$work/logs/pulseaudio" 2>&1 &
    desktop_pulse=$!
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl info >/dev/null 2>&1 || fail "the sound server did not start: $(cat "$work/logs/pulseaudio")"
  fi
  pactl set-default-sink nul
}

# Each kill may find its process gone already (openbox that found no X
# server, say); under set -e a failing one would end the trap and replace
# the session's status with its own.
desktop_end() {
  local p
  for p in "${desktop_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  # What a launcher left running is ended too, or the reaper waits for it.
  for p in $(pgrep -P "$PPID" 2>/dev/null); do [ "$p" = $$ ] || kill "$p" 2>/dev/null || true; done
  rm -f "$DESKTOP_REAPED"
  [ -z "${desktop_pulse:-}" ] || kill "$desktop_pulse" 2>/dev/null || true
  [ -z "${desktop_pipewire:-}" ] || kill -- -"$desktop_pipewire" 2>/dev/null || true
  [ -z "${desktop_wm:-}" ] || kill "$desktop_wm" 2>/dev/null || true
  [ -z "${desktop_a11y:-}" ] || kill "$desktop_a11y" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}

# desktop_copy_programs: the programs built in $DESKTOP_BIN, without the
# test binaries, copied to $work/prog; $trace is a trace file beside it.
desktop_copy_programs() {
  mkdir "$work/prog"
  cp -a "$DESKTOP_BIN/." "$work/prog/"
  rm -f "$work/prog"/gui_*
  trace=$work/trace.txt
}

# What in a program's output means it did not end cleanly, whatever its status.
desktop_bad_output() {
  grep -E -m1 'Segmentation fault|ERROR: (Address|Leak|Thread|Memory)Sanitizer|LeakSanitizer has encountered|runtime error: |AddressSanitizer:DEADLYSIGNAL' "$1"
}

# start NAME CMD...: runs CMD in the background, its standard output and
# error in $work/logs/NAME.out and NAME.err, its pid in $pid_NAME.
start() {
  local name=$1; shift
  "$@" >"$work/logs/$name.out" 2>"$work/logs/$name.err" &
  desktop_pids+=($!)
  eval "pid_$name=$!"
}

# finish NAME STATUS: waits for the program started as NAME (60 s at most)
# and fails unless it ended with STATUS and a clean output.
finish() {
  local name=$1 want=$2 pidvar="pid_$1" status=0
  local p=${!pidvar}
  for _ in $(seq 600); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$p" 2>/dev/null; then
    kill "$p"
    fail "$name did not end within 60 s"
  fi
  wait "$p" || status=$?
  local bad
  bad=$(desktop_bad_output "$work/logs/$name.err" || desktop_bad_output "$work/logs/$name.out") || true
  if [ "$status" -ne "$want" ] || [ -n "$bad" ]; then
    echo "--- $name's standard error:"
    tail -40 "$work/logs/$name.err"
    [ "$status" -gt 128 ] && fail "$name ended by signal $((status - 128)) (status $status), not with status $want"
    [ -n "$bad" ] && fail "$name (status $status): $bad"
    fail "$name ended with status $status, not $want"
  fi
}

# run NAME STATUS CMD...: start and finish in one.
run() {
  local name=$1 want=$2; shift 2
  start "$name" "$@"
  finish "$name" "$want"
}

# reaped NAME STATUS: a program of that name that a launcher started has
# ended (within 20 s), and each one of that name with STATUS
reaped() {
  local lines
  for _ in $(seq 200); do
    lines=$(grep -E "^$1 [0-9]+ " "$DESKTOP_REAPED" || true)
    [ -n "$lines" ] && break
    sleep 0.1
  done
  [ -n "$lines" ] || fail "no $1 started by a launcher has ended"
  echo "$lines" | awk -v want="$2" '$3 != want { bad = 1 } END { exit bad }' ||
    fail "$1 started by a launcher ended so (name, pid, status): $lines"
}

# lines_of FILE: how many lines FILE has now, to look after them
lines_of() { wc -l <"$1" 2>/dev/null || echo 0; }
# until_is WHAT WANT CMD...: the command prints WANT within 5 seconds
until_is() {
  local what=$1 want=$2 v=; shift 2
  for _ in $(seq 50); do v=$("$@" 2>/dev/null) && [ "$v" = "$want" ] && return 0; sleep 0.1; done
  fail "$what is '$v', not '$want'"
}
# wait_after FILE LINE REGEX [SECONDS]: a line after line LINE of FILE
# matches REGEX (case aside) within SECONDS (15)
wait_after() {
  for _ in $(seq $((${4:-15} * 10))); do
    tail -n +$(($2 + 1)) "$1" 2>/dev/null | grep -Eiq "$3" && return 0
    sleep 0.1
  done
  fail "no line matching $3 in $(basename "$1") after line $2"
}

# The media interface of the program on the bus as
# org.mpris.MediaPlayer2.$mpris_name, as a desktop's widget drives it.
# pc ARGS...: playerctl on that program
pc() { playerctl -p "$mpris_name" "$@"; }
# meta KEY: one entry of its metadata, empty where it has none
meta() { pc metadata "$1" 2>/dev/null || true; }
# mpris_call METHOD ARGS...: a method of its object, through gdbus
mpris_call() {
  gdbus call --session --dest "org.mpris.MediaPlayer2.$mpris_name" --object-path /org/mpris/MediaPlayer2 \
    --method "$@"
}
# mpris_get IFACE PROP: the property of org.mpris.MediaPlayer2IFACE (IFACE
# empty or .Player) as gdbus prints it
mpris_get() { mpris_call org.freedesktop.DBus.Properties.Get "org.mpris.MediaPlayer2$1" "$2"; }
