#!/usr/bin/env bash
# Runs every libFuzzer target of a VORN_FUZZ build, two at a time, from the
# seeds in tests/fuzz/corpus/<target>/. Each target's output goes to a log
# of its own; a crash, a leak or a hang fails the run, and its reproducer is
# kept beside the seeds as a regression input (the normal test suite
# replays that folder).
#
#   scripts/fuzz.sh BUILD_DIR
#       The check scripts/test.sh and CI run: each target a fixed number
#       of inputs from a fixed seed, in one process, from the kept seeds
#       only, so every machine runs the same inputs and finds the same
#       (but for the command line's and the settings file's targets, whose
#       code reads the real file system: their runs may drift apart).
#   scripts/fuzz.sh BUILD_DIR SECONDS      (or VORN_FUZZ_SECONDS=SECONDS)
#       Exploring: each target for SECONDS from a random seed; what it
#       finds differs from run to run.
#   VORN_FUZZ_TARGETS="rc script" scripts/fuzz.sh BUILD_DIR   (some only)
#   VORN_FUZZ_RUNS=N     inputs per target in the fixed check (default: the table below)
#   VORN_FUZZ_SEED=N     the fixed check's seed (default 1)
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:?usage: scripts/fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]}" && pwd) || exit 2
root=$PWD
seconds=${2:-${VORN_FUZZ_SECONDS:-}}
seed=${VORN_FUZZ_SEED:-1}
targets="${VORN_FUZZ_TARGETS:-parse cmdline settings profile drvlist filetype rc drivers elfcheck script}"
out=$build/fuzz-out
rm -rf "$out"
mkdir -p "$out"

# Inputs per target in the fixed check: about 15 s each under the
# sanitizers, two at a time; all ten took 80 s on two cores (taskset -c
# 0,1), which leaves room under two minutes for a slower machine.
runs_of() {
  if [[ -n ${VORN_FUZZ_RUNS:-} ]]; then
    echo "$VORN_FUZZ_RUNS"
    return
  fi
  case $1 in
    parse) echo 3000000 ;;
    cmdline) echo 75000 ;;
    settings) echo 20000 ;;
    profile) echo 170000 ;;
    drvlist) echo 140000 ;;
    filetype) echo 190000 ;;
    rc) echo 400000 ;;
    drivers) echo 40000 ;;
    elfcheck) echo 1500000 ;;
    script) echo 350000 ;;
    *) echo 50000 ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}

# The fuzzer learns values the code compares, pointers among them: with
# addresses the same from run to run (no address randomisation) the fixed
# check repeats itself. Where the system does not allow that, it says so.
fixed_addresses=()
if [[ -z $seconds ]]; then
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    fixed_addresses=(setarch "$(uname -m)" -R)
  else
    echo "fuzz: addresses cannot be fixed here (setarch -R refused): runs may differ from CI's"
  fi
fi

# Runs one target; its last line on stdout is the one-line summary.
fuzz_one() {
  local t=$1 exe=$build/tests/bin/fuzz_$1 seeds=$root/tests/fuzz/corpus/$1
  local work=$out/$t/work log=$out/$t/log.txt
  mkdir -p "$work" "$out/$t/found" "$out/$t/cwd"
  if [[ ! -x $exe ]]; then
    echo "fuzz $t: FAILED, $exe was not built"
    return 1
  fi
  local how what
  if [[ -n $seconds ]]; then
    how=(-max_total_time="$seconds")
    what="in ${seconds}s"
  else
    how=(-seed="$seed" -runs="$(runs_of "$t")" -reload=0)
    what="from seed $seed"
  fi
  # New inputs go to a working copy; the kept seeds stay as they are. The
  # target runs in an empty folder of its own (the command line's target
  # looks for files named by its input there).
  local start=$SECONDS
  (cd "$out/$t/cwd" && exec "${fixed_addresses[@]}" "$exe" "${how[@]}" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$out/$t/found/" "$work" "$seeds") \
      >"$log" 2>&1
  local rc=$? runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  local found
  found=$(ls "$out/$t/found" 2>/dev/null | head -1)
  if [[ $rc -eq 0 && -z $found ]]; then
    echo "fuzz $t: ${runs:-?} runs $what ($((SECONDS - start))s), nothing found"
    return 0
  fi
  echo "fuzz $t: FAILED (exit $rc)"
  grep -E '^(==[0-9]+==ERROR|.*runtime error:|SUMMARY|    #[0-9] )' "$log" | head -12 | sed 's/^/  /'
  if [[ -n $found ]]; then
    local kept=tests/fuzz/corpus/$t/$found same
    echo "  reproducer: $out/$t/found/$found"
    for same in "$seeds"/*; do
      if cmp -s "$same" "$out/$t/found/$found"; then
        kept=tests/fuzz/corpus/$t/$(basename "$same")
        break
      fi
    done
    if [[ -e $root/$kept ]]; then
      echo "  a kept regression input: $kept"
    else
      cp "$out/$t/found/$found" "$root/$kept"
      echo "  kept as the regression input $kept: commit it with the fix"
      if [[ $t == drivers ]]; then
        echo "  (with its expected outcome in tests/fuzz/replay_drivers_test.cpp)"
      fi
    fi
    echo "  replay: $exe $root/$kept"
  fi
  echo "  whole log: $log"
  return 1
}

failed=0
running=0
for t in $targets; do
  fuzz_one "$t" >"$out/$t.summary" &
  running=$((running + 1))
  if (( running == 2 )); then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while (( running > 0 )); do
  wait -n || failed=1
  running=$((running - 1))
done
for t in $targets; do
  cat "$out/$t.summary"
done
exit $failed
