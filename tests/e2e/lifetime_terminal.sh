#!/usr/bin/env bash
# On a terminal (a pseudo-terminal through script): the break shows "*Break*", the exit prompt
# and waits for a key, which ends the program; SIGTERM, SIGHUP and a fault end with the
# terminal's settings given back. Every end has status 0.
set -u
veltra=$1
command -v script >/dev/null || { echo "skip: no script(1)"; exit 77; }
source "$(dirname "$0")/common.bash"
take_interrupts

# A terminal with ONLCR still on shows CR LF as CR CR LF; the program's bytes are CR LF.
crlf() { perl -pe 's/\r\r\n/\r\n/g' "$1"; }

# --- The break: "*Break*", the prompt, a key wait that only a key ends, CR LF ----------------
# (script -f writes what the terminal shows at once, so that the prompt can be waited for.)
rm -f "$work/pid"
(
  wait_until 30 test -s "$work/pid" || exit
  pid=$(cat "$work/pid")
  wait_until 30 holds_signals "$pid"
  kill -INT "$pid"
  wait_until 30 grep -q 'Hit any key' "$work/log" && wait_until 30 waits_for_key "$pid"
  kill -0 "$pid" 2>/dev/null && echo waiting >"$work/state"
  printf k
  wait_until 30 ended "$pid"
) | script -qfec "echo \$\$ >'$work/pid'; exec '$veltra' --headless" /dev/null >"$work/log"
code=$?
[ $code -eq 0 ] || fail "break on a terminal: script status $code"
[ -s "$work/state" ] || fail "the exit prompt did not wait for a key"
printf '*Break*\r\nHit any key to return to system\r\n' >"$work/expected"
crlf "$work/log" | cmp -s - "$work/expected" ||
  fail "break on a terminal wrote $(od -An -c "$work/log" | head -4)"

# --- Ends from outside, with the terminal given back ------------------------------------------
# Inside the pseudo-terminal: the settings before, while the program runs (in raw mode) and
# after it ended, and its status.
# script(1) passes the end of its own input on to the terminal as a key (Ctrl+D), so its input
# is a pipe held open that never delivers a byte.
mkfifo "$work/silence"
exec 5<>"$work/silence"
end_on_terminal() {  # SIGNAL
  rm -f "$work"/before "$work"/during "$work"/after "$work"/rc
  script -qec "stty -g >'$work/before'
    '$veltra' --headless --clock 12:00:00.00 </dev/tty >'$work/out' &
    p=\$!
    i=0
    while [ \"\$(stty -g)\" = \"\$(cat '$work/before')\" ] && [ \$i -lt 1000 ]; do
      sleep 0.01
      i=\$((i + 1))
    done
    stty -g >'$work/during'
    kill -$1 \$p
    wait \$p
    echo \$? >'$work/rc'
    stty -g >'$work/after'" /dev/null <"$work/silence" >/dev/null 5>&-
  [ "$(cat "$work/rc" 2>/dev/null)" = 0 ] || fail "SIG$1: status $(cat "$work/rc" 2>/dev/null)"
  cmp -s "$work/before" "$work/during" && fail "SIG$1: the program never took the terminal raw"
  cmp -s "$work/before" "$work/after" || fail "SIG$1: terminal not given back"
}

for signal in TERM HUP; do
  end_on_terminal $signal
  [ -s "$work/out" ] && fail "SIG$signal wrote $(od -An -c "$work/out" | head -2)"
done
end_on_terminal FPE
# The terminal is raw before the first line check: a fault that early has No line number.
report='Division by zero in (line 5 of|No line number in) module VELTRA   at address 1000:00'
grep -Eq "$report" "$work/out" ||
  fail "fault report: $(od -An -c "$work/out" | head -4)"

conclude lifetime_terminal
