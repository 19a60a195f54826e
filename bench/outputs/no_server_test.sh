#!/bin/sh
# bench_output without a sound server ends at once with its reason (no
# hang, no crash); an unknown output is refused with the usage.
# usage: no_server_test.sh BENCH_OUTPUT SOUND
set -u
bench=$1 sound=$2
run=$(mktemp -d) || exit 1
trap 'rm -rf "$run"' EXIT
out=$(env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$run" HOME="$run" \
      PULSE_SERVER="unix:$run/none" timeout 10 "$bench" --output pulse-async "$sound" 2>&1)
rc=$?
[ $rc -eq 1 ] || { echo "no server: exit $rc, want 1: $out"; exit 1; }
case $out in
*"the pulse-async output did not open"*) ;;
*) echo "no server: no reason given: $out"; exit 1 ;;
esac
out=$("$bench" --output alsa "$sound" 2>&1)
rc=$?
[ $rc -eq 2 ] || { echo "unknown output: exit $rc, want 2: $out"; exit 1; }
case $out in
*usage:*) ;;
*) echo "unknown output: no usage: $out"; exit 1 ;;
esac
exit 0
