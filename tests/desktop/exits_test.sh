#!/usr/bin/env bash
# Every way the programs end, each with its documented exit status, on the
# Qt backend with a session bus and without one (DESKTOP_PARTS chooses):
# the player's end of a one-file play, File > Exit, the one-copy refusal
# and a fatal box; the recorder's File > Exit and its one-copy refusal;
# the help viewer told to quit.
#
#   exits_test.sh BIN_DIR ARTEFACT_DIR
set -euo pipefail

. "$(dirname "$0")/session.sh"
if [ "${DESKTOP_INNER:-}" != 1 ]; then
  desktop_bin "$1"; shift
  need_built "the Qt backend" libwin16qt.so
fi
need_tools sox
desktop_session "$@"
bin=$DESKTOP_BIN

prog=$work/prog
cp -a "$bin/." "$prog/"
rm -f "$prog"/gui_*
cd "$prog"
sox -n -r 22050 -c 1 -b 16 SHORT.WAV synth 0.6 sine 440
export WIN16_BACKEND=qt

# The end of a one-file play (real clock, real sound server).
run play_to_end 0 ./maudio -m SHORT.WAV

# File > Exit.
printf 'menu 1010\n' >"$work/exit.txt"
WIN16_SCRIPT=$work/exit.txt run file_exit 0 ./maudio

# A fatal box: option M without a file, the box closed with OK.
printf 'box 1\n' >"$work/ok.txt"
WIN16_SCRIPT=$work/ok.txt run nothing_to_play 1 ./maudio -m

# The one-copy refusal: a second player while the first one runs (for
# 8 s, time for the second to start under the sanitizers too).
printf 'wait 8000\nmenu 1010\n' >"$work/stay.txt"
WIN16_SCRIPT=$work/stay.txt WIN16_CLOCK=real start first_player ./maudio
for _ in $(seq 100); do ls "$XDG_RUNTIME_DIR"/win16/*.win >/dev/null 2>&1 && break; sleep 0.1; done
WIN16_SCRIPT=$work/ok.txt WIN16_TRACE=$work/second.trace run second_player 1 ./maudio
grep -q '^[0-9]* fatal "Only one instance' "$work/second.trace" || fail "the second player was not refused"
finish first_player 0

# The recorder: File > Exit, and its one-copy refusal.
export SDL_AUDIODRIVER=pulseaudio
printf 'menu 1110\n' >"$work/recexit.txt"
WIN16_SCRIPT=$work/recexit.txt run recorder_exit 0 ./recorder
printf 'wait 8000\nmenu 1110\n' >"$work/recstay.txt"
WIN16_SCRIPT=$work/recstay.txt WIN16_CLOCK=real start first_recorder ./recorder
for _ in $(seq 100); do ls "$XDG_RUNTIME_DIR"/win16/*.win >/dev/null 2>&1 && break; sleep 0.1; done
WIN16_SCRIPT=$work/ok.txt WIN16_TRACE=$work/second-rec.trace run second_recorder 1 ./recorder
grep -q '^[0-9]* fatal ' "$work/second-rec.trace" || fail "the second recorder was not refused"
finish first_recorder 0

# The help viewer, as the player drives it, told to quit.
run help_quit 0 sh -c 'printf "show 300\nquit\n" | ./w16help --commands VORNSND.HLP'

echo "passed: every exit as documented (parts: ${DESKTOP_PARTS})"
