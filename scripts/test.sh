#!/usr/bin/env bash
# Builds everything and runs every test twice: a normal build, then one with
# AddressSanitizer and UndefinedBehaviorSanitizer; then fuzzes every reader
# of outside input for a bounded time (clang, libFuzzer).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh --test

jobs=$(nproc)
run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure --timeout 300 -j "$jobs" && return 0
  # The tests on a real sound server depend on its real-time cycles, which a
  # busy virtual machine still starves now and then. When they alone
  # failed, they run once more, and the suite passes only if they pass then.
  local failed="$dir/Testing/Temporary/LastTestsFailed.log"
  [ -s "$failed" ] || return 1
  if grep -qvE '^[0-9]+:(Servers/OnServer\.|PlayerOnServer\.|recorder\.sound$)' "$failed"; then
    return 1
  fi
  echo "only tests on a real sound server failed; running them once more:"
  cat "$failed"
  ctest --test-dir "$dir" --output-on-failure --timeout 300 --rerun-failed
}

# No display, no sound card: the tests drive the program headless and
# Qt's offscreen platform; SDL must not reach a real device either.
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_TESTS=ON
# Leaks are looked for in every run; what other libraries keep for the
# process's life is named in tests/lsan.supp. Qt is loaded with dlopen, so
# its threads' TLS is dynamic: LeakSanitizer misreads those blocks' bounds
# under Debian 12's glibc and its tracer crashes at exit ("Tracer caught
# signal 11", the status then 1). Without the __tls_get_addr interceptor it
# scans the threads' static TLS, stacks and heap as before, and skips them.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON -DVORN_TESTS=ON

# Fuzzing: a fixed number of inputs a target from a fixed seed, two at a
# time (under two minutes on two cores); a crash fails the run and names
# the kept reproducer.
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORN_FUZZ=ON -DVORN_SANITIZE=ON -DVORN_QT=OFF -DVORN_TESTS=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_all
scripts/fuzz.sh build-fuzz
