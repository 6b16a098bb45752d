#!/usr/bin/env bash
# The whole suite of one build, again and again under parallel load, to find the tests that
# fail only sometimes (a thread read before it wrote, a wait too short for a loaded machine).
#
#   tests/stress.sh BUILD_DIR            (cmake --build BUILD_DIR --target stress)
#
# VELTRA_STRESS_ROUNDS rounds (default 10) of every test, VELTRA_STRESS_JOBS at once (default
# twice the processors), in a new random order each round; a sanitizer build runs with the
# sanitizer settings of ./test.sh. Stops at the first round with a failure: exit status 1.
set -u
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${VELTRA_STRESS_ROUNDS:-10}
jobs=${VELTRA_STRESS_JOBS:-$((2 * $(nproc)))}
if grep -q '^VELTRA_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
  export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
for round in $(seq "$rounds"); do
  start=$(date +%s)
  if ! ctest --test-dir "$build" -j"$jobs" --schedule-random --output-on-failure \
       -E '^(format|layers)\.' >"$build/stress-round.log" 2>&1; then
    grep -E 'Failed|\*\*\*|FAIL' "$build/stress-round.log" | head -40
    echo "stress: round $round of $rounds failed (log: $build/stress-round.log)"
    exit 1
  fi
  echo "stress: round $round of $rounds passed in $(( $(date +%s) - start )) s"
done
echo "stress: $rounds rounds, $jobs tests at once: nothing found"
