#!/usr/bin/env bash
# Signals with standard output redirected: SIGINT is a break ("*Break*", no prompt), SIGTERM and
# SIGHUP the orderly end (no message), a second request ends at once, SIGFPE is reported as a
# divide fault. Every end has status 0.
set -u
veltra=$1
source "$(dirname "$0")/common.bash"

# A background job of a script starts with SIGINT ignored; env gives it its default back, as a
# program started from a terminal has it.
start() {  # INPUT ARGS...
  local input=$1
  shift
  env --default-signal=INT "$veltra" "$@" <"$input" >"$work/out" &
  pid=$!
  sleep 0.5
}

finish() {  # sets code to the program's status; it must end within a few seconds
  local i
  for i in $(seq 50); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 $pid 2>/dev/null; then
    kill -KILL $pid
    wait $pid 2>/dev/null
    code=hung
    return
  fi
  wait $pid
  code=$?
}

# The animation runs on a script that never types a key.
forever=(--headless --frames 1000000000)

start /dev/null "${forever[@]}"
kill -INT $pid
finish
[ "$code" = 0 ] || fail "break: status $code"
[ "$(cat "$work/out")" = '*Break*' ] || fail "break wrote $(od -An -c "$work/out" | head -2)"

for signal in TERM HUP; do
  start /dev/null "${forever[@]}"
  kill -$signal $pid
  finish
  [ "$code" = 0 ] || fail "SIG$signal: status $code"
  [ -s "$work/out" ] && fail "SIG$signal wrote $(od -An -c "$work/out" | head -2)"
done

# Keys from a pipe that never delivers one: the program waits inside the read of its first
# poll; the request wakes that read, which then gives the end of input: the orderly end.
mkfifo "$work/keys"
exec 4<>"$work/keys"
start "$work/keys" --headless
sleep 0.3
kill -TERM $pid
finish
[ "$code" = 0 ] || fail "request during a read of standard input: status $code"
[ -s "$work/out" ] && fail "request during a read wrote $(od -An -c "$work/out" | head -2)"
exec 4>&-

# A divide fault ends with its report for the line where the program was.
start /dev/null "${forever[@]}"
kill -FPE $pid
finish
[ "$code" = 0 ] || fail "fault: status $code"
content=$(cat "$work/out"; echo .)  # the dot keeps the closing CR LF
re=$'^\r\nDivision by zero in line 5 of module VELTRA   at address 1000:00[0-3][0-9]\r\n\\.$'
[[ $content =~ $re ]] || fail "fault report: $(od -An -c "$work/out" | head -5)"

[ $fails -eq 0 ] && echo "lifetime_signals: all passed"
exit $((fails > 0))
