#!/usr/bin/env bash
# Runs every libFuzzer target of a VORN_FUZZ build for a bounded time, two
# at a time, from the seeds in tests/fuzz/corpus/<target>/. Each target's
# output goes to a log of its own; a crash, a leak or a hang fails the run,
# and its reproducer is kept beside the seeds as a regression input (the
# normal test suite replays that folder).
#
#   scripts/fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]
#   VORN_FUZZ_TARGETS="rc script" scripts/fuzz.sh BUILD_DIR   (some only)
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:?usage: scripts/fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]}" && pwd) || exit 2
root=$PWD
seconds=${2:-${VORN_FUZZ_SECONDS:-18}}
targets="${VORN_FUZZ_TARGETS:-parse cmdline settings profile drvlist filetype rc drivers elfcheck script}"
out=$build/fuzz-out
rm -rf "$out"
mkdir -p "$out"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}

# Runs one target; its last line on stdout is the one-line summary.
fuzz_one() {
  local t=$1 exe=$build/tests/bin/fuzz_$1 seeds=$root/tests/fuzz/corpus/$1
  local work=$out/$t/work log=$out/$t/log.txt
  mkdir -p "$work" "$out/$t/found"
  if [[ ! -x $exe ]]; then
    echo "fuzz $t: FAILED, $exe was not built"
    return 1
  fi
  # New inputs go to a working copy; the kept seeds stay as they are.
  (cd "$out/$t" && exec "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$out/$t/found/" "$work" "$seeds") \
      >"$log" 2>&1
  local rc=$? runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  local found
  found=$(ls "$out/$t/found" 2>/dev/null | head -1)
  if [[ $rc -eq 0 && -z $found ]]; then
    echo "fuzz $t: ${runs:-?} runs in ${seconds}s, nothing found"
    return 0
  fi
  echo "fuzz $t: FAILED (exit $rc)"
  grep -E '^(==[0-9]+==ERROR|SUMMARY|    #[0-9] )' "$log" | head -12 | sed 's/^/  /'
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
