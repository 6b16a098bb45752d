#!/usr/bin/env bash
# The whole suite of one build, again and again under parallel load, to find the tests that
# fail only sometimes (a thread read before it wrote, a wait too short for a loaded machine);
# then the host's and the window's suites built with ThreadSanitizer, the same way, to find the
# races between the program thread, SDL's main thread, the signal thread, the terminal's reader
# and the GIF recorder's workers that no failure shows.
#
#   tests/stress.sh BUILD_DIR            (cmake --build BUILD_DIR --target stress)
#
# VELTRA_STRESS_ROUNDS rounds (default 10) of every test, VELTRA_STRESS_JOBS at once (default
# twice the processors), in a new random order each round; a sanitizer build runs with the
# sanitizer settings of ./test.sh. The ThreadSanitizer build is made in BUILD_DIR/tsan and kept
# there (VELTRA_SANITIZE=thread); VELTRA_STRESS_THREADS=0 leaves it out. BUILD_DIR may itself
# be a ThreadSanitizer build: then only its host and window suites run. The builds use
# VELTRA_STRESS_BUILD_JOBS jobs (default: the processors). Stops at the first
# round with a failure: exit status 1.
set -u
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${VELTRA_STRESS_ROUNDS:-10}
jobs=${VELTRA_STRESS_JOBS:-$((2 * $(nproc)))}

# The sanitizer a build was made with: OFF, ON (AddressSanitizer and UBSan) or thread.
sanitizerOf() {
  sed -n 's/^VELTRA_SANITIZE:[A-Z]*=//p' "$1/CMakeCache.txt"
}

# The rounds of one build; the tests chosen by ctest's options after the build folder.
stressRounds() {
  local dir=$1
  shift
  for round in $(seq "$rounds"); do
    local start
    start=$(date +%s)
    if ! ctest --test-dir "$dir" -j"$jobs" --schedule-random --output-on-failure "$@" \
         >"$dir/stress-round.log" 2>&1; then
      grep -E 'Failed|\*\*\*|FAIL|ThreadSanitizer' "$dir/stress-round.log" | head -40
      echo "stress: round $round of $rounds failed (log: $dir/stress-round.log)"
      exit 1
    fi
    echo "stress: $(basename "$dir"): round $round of $rounds passed in $(( $(date +%s) - start )) s"
  done
}

# ThreadSanitizer's settings: a report fails its test (exit status 66) and names both stacks.
export TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp"
threadSuites=(-L '^(host|sdl)$')

case $(sanitizerOf "$build") in
  thread)
    stressRounds "$build" "${threadSuites[@]}"
    echo "stress: $rounds rounds, $jobs tests at once: nothing found"
    exit 0
    ;;
  ON)
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
    export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    stressRounds "$build" -E '^(format|layers)\.'
    echo "stress: $rounds rounds, $jobs tests at once: nothing found"
    exit 0
    ;;
esac

stressRounds "$build" -E '^(format|layers)\.'
if [ "${VELTRA_STRESS_THREADS:-1}" != 0 ]; then
  tsan=$build/tsan
  echo "stress: building the host's and the window's suites with ThreadSanitizer in $tsan"
  cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRA_SANITIZE=thread \
        -DVELTRA_WERROR=ON -DVELTRA_BUILD_BENCH=OFF >"$build/stress-tsan-build.log" 2>&1 &&
    cmake --build "$tsan" -j"${VELTRA_STRESS_BUILD_JOBS:-$(nproc)}" --target veltra_host_tests \
          $(grep -q '^VELTRA_WITH_SDL:BOOL=ON' "$tsan/CMakeCache.txt" && echo veltra_sdl_tests) \
          >>"$build/stress-tsan-build.log" 2>&1 || {
    tail -20 "$build/stress-tsan-build.log"
    echo "stress: the ThreadSanitizer build failed (log: $build/stress-tsan-build.log)"
    exit 1
  }
  stressRounds "$tsan" "${threadSuites[@]}"
fi
echo "stress: $rounds rounds, $jobs tests at once: nothing found"
