#!/usr/bin/env bash
# An orderly end that comes early in a window (a SIGTERM a few milliseconds after the start,
# before the window is open, or one pending when the program is started) still writes both
# captures: the screen as it then stands, black where nothing was drawn yet; status 0.
set -u
veltra=$1
source "$(dirname "$0")/window_common.bash"
require_tools perl

captures=(--screenshot "$work/early.png" --record "$work/early.gif")
# both_written HOW
both_written() {
  [ "$code" = 0 ] || fail "$1: status $code, standard error: $(head -3 "$work/err")"
  "$check" colours "$work/early.png" 0 0 640 480 >/dev/null 2>&1 || fail "$1: no screenshot"
  [ "$("$check" frames "$work/early.gif" 2>/dev/null)" -ge 1 ] 2>/dev/null || fail "$1: no recording"
  rm -f "$work/early.png" "$work/early.gif"
}

# The delay counts from the launcher's first act: a signal before its exec would reach the
# shell's forked child instead (which under load can take longer than the delay to exec).
for delay in 0.001 0.002 0.003 0.005 0.008; do
  "$veltra" --console --clock 12:00:00.50 "${captures[@]}" </dev/null >"$work/out" 2>"$work/err" &
  program_pid=$!
  deadline=$((SECONDS + 20))
  while ((SECONDS < deadline)); do  # no pause: as early as it can be seen
    holds_requests "$program_pid" || ended "$program_pid" && break
  done
  sleep "$delay"
  kill -TERM "$program_pid"
  finish
  both_written "SIGTERM after $delay s"
done

# Pending at the start: blocked and sent before the program is started.
perl -e 'use POSIX; sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGTERM)); kill "TERM", $$; exec @ARGV' \
  "$veltra" --console --clock 12:00:00.50 "${captures[@]}" </dev/null >"$work/out" 2>"$work/err" &
program_pid=$!
finish
both_written "SIGTERM pending at the start"
conclude
