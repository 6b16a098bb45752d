#!/usr/bin/env bash
# Captures and the ends that meet them: a FIFO that nobody reads or whose reader stops reading,
# a second request while the program ends, a symlink planted under a target during the run.
# Nothing waits for ever; a capture cut short is named on standard error, the status is 1, and
# the other capture is still written.
set -u
veltra=$1
check=$(dirname "$veltra")/screen_check
source "$(dirname "$0")/common.bash"
d=$work/d
mkdir -p "$d"

is_png() { [ "$(head -c 4 "$1" 2>/dev/null | od -An -c | tr -d ' ')" = '211PNG' ]; }
is_gif() { [ "$("$check" frames "$1" 2>/dev/null)" -ge 1 ] 2>/dev/null; }
# holds FILE PID: the process has FILE open (a capture's folder, a FIFO).
holds() {
  local fd
  for fd in /proc/"$2"/fd/*; do [ "$(readlink "$fd" 2>/dev/null)" = "$1" ] && return 0; done
  return 1
}
# nearly_full FIFO: the FIFO holds most of the 64 KiB its pipe takes, so that the writer waits
# (FIONREAD on a reader of our own that reads nothing).
nearly_full() {
  perl -MFcntl -e 'sysopen(my $f, $ARGV[0], O_RDONLY | O_NONBLOCK) or exit 1;
    my $n = pack("i", 0); ioctl($f, 0x541B, $n) or exit 1;
    exit(unpack("i", $n) >= 60000 ? 0 : 1)' "$1"
}
# started ARGS...: the program in the background, its pid in pid.
started() {
  "$veltra" "$@" </dev/null >"$work/out" 2>"$work/err" &
  pid=$!
}
# ended_with STATUS WHAT: the program ended, in bounded time, with STATUS.
ended_with() {
  finish_job "$pid" 20
  [ "$code" = "$1" ] || fail "$2: status $code, not $1: $(head -3 "$work/err")"
}

# --- FIFOs ---------------------------------------------------------------------------------------
# A screenshot FIFO that nobody opens: one line naming it, the program's own end, status 1.
mkfifo "$d/shot"
started --headless --frames 3 --screenshot "$d/shot"
ended_with 1 "a screenshot FIFO without a reader"
[ "$(cat "$work/err")" = "veltra: cannot write '$d/shot': no process opened it for reading while the program ended" ] ||
  fail "a screenshot FIFO without a reader: '$(cat "$work/err")'"

# A recording FIFO that nobody opens does not hold the start: SIGTERM ends the run in order,
# and the screenshot is written.
mkfifo "$d/rec"
started --headless --fps 50 --record "$d/rec" --screenshot "$d/a.png"
wait_until 10 holds_signals "$pid" || fail "the program did not start"
kill -TERM "$pid"
ended_with 1 "a recording FIFO without a reader, then SIGTERM"
grep -q "^veltra: cannot write '$d/rec': no process opened it for reading" "$work/err" ||
  fail "a recording FIFO without a reader: '$(cat "$work/err")'"
is_png "$d/a.png" || fail "a recording FIFO without a reader: no screenshot"
rm -f "$d/a.png"

# A reader that stops reading (it opens the FIFO and never reads): SIGTERM still ends the run,
# the recording cut short and named, the screenshot written.
sleep 1000 <"$d/rec" &
reader=$!
at_exit '[ -z "$reader" ] || kill "$reader" 2>/dev/null'
started --headless --fps 1000 --frames 1000000000 --record "$d/rec" --screenshot "$d/b.png"
wait_until 10 holds "$d/rec" "$pid" || fail "the recording never opened its FIFO"
# Until then the whole recording may still fit, and the run ends complete with status 0.
wait_until 10 nearly_full "$d/rec" || fail "the recording never filled its FIFO"
kill -TERM "$pid"
ended_with 1 "a reader that stops reading, then SIGTERM"
grep -q "^veltra: cannot write '$d/rec': " "$work/err" ||
  fail "a reader that stops reading: '$(cat "$work/err")'"
is_png "$d/b.png" || fail "a reader that stops reading: no screenshot"
kill "$reader" 2>/dev/null
wait "$reader" 2>/dev/null
reader=  # its number may be another process's by the exit

# --- a second request while ending -------------------------------------------------------------
# Each capture is written or named as not written, and the status says which.
wait_recording() {
  ls -l /proc/"$1"/fd 2>/dev/null | grep -q -e '(deleted)' -e '\.veltra-'
}
for run in 1 2 3; do
  rm -f "$d/c.png" "$d/c.gif"
  started --headless --frames 1000000000 --record "$d/c.gif" --screenshot "$d/c.png"
  wait_until 10 wait_recording "$pid" || fail "two SIGTERMs: the recording never started"
  kill -TERM "$pid"
  sleep 0.001
  kill -TERM "$pid" 2>/dev/null
  finish_job "$pid" 20
  unwritten=0
  for capture in "$d/c.png" "$d/c.gif"; do
    if [ -e "$capture" ]; then
      { [ "${capture##*.}" = png ] && is_png "$capture"; } || is_gif "$capture" ||
        fail "two SIGTERMs (run $run): $capture is not complete"
    else
      unwritten=1
      grep -qx "veltra: cannot write '$capture': the program was ended at once" "$work/err" ||
        fail "two SIGTERMs (run $run): $capture neither written nor named: '$(cat "$work/err")'"
    fi
  done
  [ "$code" = "$unwritten" ] || fail "two SIGTERMs (run $run): status $code"
done

# --- a symlink planted during the run ----------------------------------------------------------
# What is written is what was checked at the start: the name is replaced, the link's target
# left alone. The run lasts until the link is planted (SIGTERM, the orderly end).
echo secret >"$d/victim"
started --headless --fps 100 --frames 1000000000 --screenshot "$d/p.png"
wait_until 10 holds "$d" "$pid" || fail "the screenshot's folder is not held during the run"
ln -s victim "$d/p.png"
kill -TERM "$pid"
ended_with 0 "a symlink planted during the run"
[ "$(cat "$d/victim")" = secret ] || fail "the planted symlink was followed"
[ -L "$d/p.png" ] && fail "the planted symlink is still there"
is_png "$d/p.png" || fail "a symlink planted during the run: no screenshot"

conclude captures_ends
