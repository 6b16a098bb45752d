#!/usr/bin/env bash
# Standard output closed under the program: its writes fail (SIGPIPE is ignored), and the
# program still ends in order with status 0.
set -u
veltra=$1
source "$(dirname "$0")/common.bash"
take_interrupts

# A pipe whose reader goes away before the program writes: the program's own copy is the only
# end left open, so every write meets EPIPE.
run_with_closed_output() {  # SIGNAL ARGS...: sends SIGNAL once the program runs
  local signal=$1 pid
  shift
  rm -f "$work/pipe"
  mkfifo "$work/pipe"
  exec 3<>"$work/pipe"
  "$veltra" "$@" </dev/null >"$work/pipe" 3>&- &
  pid=$!
  wait_until 30 holds_signals $pid || fail "the program does not run"
  exec 3>&-
  kill -"$signal" $pid
  wait $pid
}

run_with_closed_output INT --headless --frames 1000000000
code=$?
[ $code -eq 0 ] || fail "break on a closed pipe -> status $code"

# The usual shell form.
"$veltra" --headless --frames 500 --keys '?x' </dev/null | head -c0
code=${PIPESTATUS[0]}
[ $code -eq 0 ] || fail "veltra | head -c0 -> status $code"

conclude lifetime_sigpipe
