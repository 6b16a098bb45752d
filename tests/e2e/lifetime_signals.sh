#!/usr/bin/env bash
# Signals with standard output redirected: SIGINT is a break ("*Break*", no prompt), SIGTERM and
# SIGHUP the orderly end (no message), a second request ends at once, SIGFPE is reported as a
# divide fault. Every end has status 0. A signal sent the moment the program starts gives the
# same end as later; a signal ignored when the program starts stays ignored.
set -u
veltra=$1
source "$(dirname "$0")/common.bash"
take_interrupts

# start INPUT ARGS...: the program in the background, holding its signals; its pid in $pid.
start() {
  local input=$1
  shift
  "$veltra" "$@" <"$input" >"$work/out" &
  pid=$!
  wait_until 30 holds_signals $pid || fail "$*: the program does not run"
}

# The animation runs on a script that never types a key.
forever=(--headless --frames 1000000000)

# expect_end SIGNAL: the end that SIGNAL gives, with what it writes.
expect_end() {
  local what=$1
  [ "$code" = 0 ] || fail "$what: status $code"
  if [ "$2" = INT ]; then
    [ "$(cat "$work/out")" = '*Break*' ] || fail "$what wrote $(od -An -c "$work/out" | head -2)"
  else
    [ -s "$work/out" ] && fail "$what wrote $(od -An -c "$work/out" | head -2)"
  fi
}

for signal in INT TERM HUP; do
  start /dev/null "${forever[@]}"
  kill -$signal $pid
  finish_job $pid
  expect_end "SIG$signal" $signal
done

# From the first moment the program holds its signals, before its signal thread runs: the
# same ends, every time.
for signal in INT TERM HUP; do
  for _ in $(seq 10); do
    "$veltra" "${forever[@]}" </dev/null >"$work/out" &
    pid=$!
    deadline=$((SECONDS + 20))
    held=
    while ((SECONDS < deadline)); do  # no pause: as early as it can be seen
      holds_signals $pid && { held=1; break; }
      ended $pid && break
    done
    [ -n "$held" ] || fail "SIG$signal at the start: the program does not run ($(tr '\0' ' ' </proc/$pid/cmdline 2>/dev/null; grep -s '^State' /proc/$pid/status))"
    kill -$signal $pid
    finish_job $pid
    expect_end "SIG$signal at the start" $signal
    [ $fails -gt 0 ] && break
  done
done

# Earlier still, while the program's libraries are being loaded: the launcher has blocked the
# requests, the program has not taken them over yet (SIGCONT is not blocked). The same ends.
before_takeover=0
for signal in INT TERM HUP; do
  for _ in $(seq 10); do
    "$veltra" "${forever[@]}" </dev/null >"$work/out" &
    pid=$!
    deadline=$((SECONDS + 20))
    while ((SECONDS < deadline)); do  # no pause: as early as it can be seen
      holds_requests $pid && break
      ended $pid && break
    done
    holds_signals $pid || before_takeover=$((before_takeover + 1))
    kill -$signal $pid
    finish_job $pid
    expect_end "SIG$signal while the program is loaded" $signal
    [ $fails -gt 0 ] && break
  done
done
echo "sent before the program took its signals over: $before_takeover of 30"

# Keys from a pipe that never delivers one: the program waits inside the read of its first
# poll; the request wakes that read, which then gives the end of input: the orderly end.
mkfifo "$work/keys"
exec 4<>"$work/keys"
start "$work/keys" --headless
kill -TERM $pid
finish_job $pid
expect_end "request during a read of standard input" TERM
exec 4>&-

# A divide fault ends with its report for the line where the program was.
start /dev/null "${forever[@]}"
kill -FPE $pid
finish_job $pid
[ "$code" = 0 ] || fail "fault: status $code"
content=$(cat "$work/out"; echo .)  # the dot keeps the closing CR LF
# (Sent the moment the program runs, it may come before the first line check: No line number.)
re=$'^\r\nDivision by zero in (line 5 of|No line number in) module VELTRA   at address 1000:00[0-3][0-9]\r\n\\.$'
[[ $content =~ $re ]] || fail "fault report: $(od -An -c "$work/out" | head -5)"

# Ignored at the start (a shell's trap '' SIGNAL, nohup's SIGHUP): the disposition stays
# ignored, the signal neither blocked nor caught, so that it is discarded when sent; the
# program then ends by SIGTERM (or, with SIGTERM ignored, SIGHUP) as usual.
# disposition PID SIGNAL: "ignored", "blocked", "caught" or "default".
disposition() {
  local key value bit=$((1 << ($(signal_number "$2") - 1))) ign=0 blk=0 cgt=0 seen try
  for ((try = 0; try < 100; try++)); do
    seen=0
    while read -r key value; do
      case $key in
        SigIgn:) ign=$((16#$value)) seen=$((seen + 1)) ;;
        SigBlk:) blk=$((16#$value)) seen=$((seen + 1)) ;;
        SigCgt:) cgt=$((16#$value)) seen=$((seen + 1)) ;;
      esac
    done <"/proc/$1/status"
    # A read that the shell's own signals cut short (a job of an earlier case ending) misses
    # lines: read again. A thread being started blocks every signal for a moment, SIGSYS among
    # them, which the program never blocks itself: read again too.
    ((seen == 3)) && ! (((blk >> ($(signal_number SYS) - 1)) & 1)) && break
    sleep 0.01
  done
  if ((blk & bit)); then echo blocked
  elif ((cgt & bit)); then echo caught
  elif ((ign & bit)); then echo ignored
  else echo default
  fi
}
for signal in INT TERM HUP TSTP QUIT USR1; do
  ender=TERM
  [ $signal = TERM ] && ender=HUP
  (trap '' $signal; exec "$veltra" "${forever[@]}" </dev/null >"$work/out") &
  pid=$!
  wait_until 30 holds_signals $pid || fail "SIG$signal ignored: the program does not run"
  got=$(disposition $pid $signal)
  [ "$got" = ignored ] || fail "SIG$signal ignored at the start is $got"
  kill -$signal $pid
  kill -0 $pid 2>/dev/null || fail "SIG$signal ignored at the start ended the program"
  kill -$ender $pid
  finish_job $pid
  expect_end "SIG$signal ignored, then SIG$ender" $ender
done
nohup "$veltra" "${forever[@]}" </dev/null >"$work/out" 2>/dev/null &
pid=$!
wait_until 30 holds_signals $pid
[ "$(disposition $pid HUP)" = ignored ] || fail "under nohup SIGHUP is $(disposition $pid HUP)"
kill -HUP $pid
kill -TERM $pid
finish_job $pid
expect_end "under nohup, SIGHUP then SIGTERM" TERM

conclude lifetime_signals
