#!/usr/bin/env bash
# Closed standard descriptors: the program opens each on /dev/null before anything else, so a
# closed standard input is an empty one (the run ends at once), a closed standard output
# discards what is written, and the program's own descriptors never stand in their place (the
# signals still end the run as usual).
set -u
veltra=$1
source "$(dirname "$0")/common.bash"
take_interrupts
forever=(--headless --frames 1000000000)

# expect CLOSING EXPECTED_STATUS ARGS...: a run that ends by itself, with the descriptors CLOSING
# ("0", "1 2", ...) closed, and status EXPECTED_STATUS.
expect() {
  local closing=$1 expected=$2 redirections=
  shift 2
  for fd in $closing; do redirections+=" $fd>&-"; done
  eval 'timeout 20 "$veltra" "$@"' "$redirections"
  code=$?
  [ "$code" = "$expected" ] || fail "closed $closing, $*: status $code, not $expected"
}
expect 0 0 --headless
expect "0 1" 0 --headless
expect "0 1 2" 0 --headless
expect 1 0 --headless --frames 3 --keys '?x' </dev/null
expect 2 2 --bogus </dev/null

# start CLOSING: the program running on with those descriptors closed; its pid in $pid.
start() {
  local redirections=
  for fd in $1; do redirections+=" $fd>&-"; done
  eval '"$veltra" "${forever[@]}" </dev/null >/dev/null' "$redirections" '&'
  pid=$!
  wait_until 30 holds_signals $pid || fail "closed $1: the program does not run"
}
for closing in 0 1 "0 1" "0 1 2"; do
  for signal in TERM INT; do
    start "$closing"
    for fd in $closing; do
      [ "$(readlink "/proc/$pid/fd/$fd")" = /dev/null ] ||
        fail "closed $closing: descriptor $fd is $(readlink "/proc/$pid/fd/$fd")"
    done
    kill -$signal $pid
    finish_job $pid
    [ "$code" = 0 ] || fail "closed $closing, SIG$signal: status $code"
  done
done

conclude lifetime_descriptors
