#!/usr/bin/env bash
# Every signal that ends the process gives the terminal its settings back first, whichever shell
# runs the program on the terminal (dash and bash restore nothing themselves): the program's own
# ends (SIGTERM, SIGHUP, a fault) exit with status 0, every other signal ends it as the signal's
# default action does, so that the shell sees status 128 + N.
set -u
veltra=$1
source "$(dirname "$0")/common.bash"
take_interrupts
require_tools script stty
# The sanitizers' own handlers would report SIGSEGV, SIGBUS and SIGILL themselves.
for options in ASAN_OPTIONS UBSAN_OPTIONS; do
  export "$options=${!options:+${!options}:}handle_segv=0:handle_sigbus=0:handle_sigill=0:handle_abort=0"
done

# status NAME: the status a shell sees when the program ends by signal NAME.
status() {
  case $1 in
    TERM | HUP | FPE) echo 0 ;;
    *) echo $((128 + $(signal_number "$1"))) ;;
  esac
}
names=(TERM HUP FPE QUIT ILL TRAP ABRT BUS SEGV USR1 USR2 ALRM STKFLT XCPU XFSZ VTALRM PROF IO
  PWR SYS RTMIN RTMAX)
numbers=()
for name in "${names[@]}"; do numbers+=("$(signal_number "$name")"); done

# Run on the terminal by the shell under test, one signal after another: the program in the
# foreground (as typed at a prompt), a helper in the background (its standard input is
# /dev/null, so it reads the terminal from /dev/tty) that waits until the program has the
# terminal in raw mode and then sends the signal (and, bounded, SIGKILL if that did not end it).
cat >"$work/on_terminal.sh" <<'INNER'
veltra=$1 dir=$2
shift 2
ulimit -c 0
before=$(stty -g)
for n in "$@"; do
  stty "$before"  # each case from the same settings, whatever the last one left
  echo "$before" >"$dir/before.$n"
  rm -f "$dir/pid"
  (
    i=0
    while [ ! -s "$dir/pid" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i + 1)); done
    while [ "$(stty -g </dev/tty)" = "$before" ] && [ $i -lt 2000 ]; do
      sleep 0.01
      i=$((i + 1))
    done
    stty -g </dev/tty >"$dir/during.$n"
    p=$(cat "$dir/pid")
    kill -"$n" "$p"
    i=0
    while kill -0 "$p" 2>/dev/null && [ $i -lt 1000 ]; do sleep 0.01; i=$((i + 1)); done
    kill -KILL "$p" 2>/dev/null
  ) &
  sh -c 'echo $$ >"$1"; exec "$2" --headless --clock 12:00:00.00' sh "$dir/pid" "$veltra" \
    >"$dir/out.$n" 2>"$dir/err.$n"
  echo $? >"$dir/rc.$n"
  wait
  stty -g >"$dir/after.$n"
done
INNER

# script(1) passes the end of its own input on to the terminal as a key (Ctrl+D): its input is a
# pipe held open that never delivers a byte.
mkfifo "$work/silence"
exec 5<>"$work/silence"

for shell in dash bash; do
  command -v $shell >/dev/null || { echo "no $shell: its cases skipped"; continue; }
  dir=$work/$shell
  mkdir "$dir"
  timeout 300 script -qec "$shell '$work/on_terminal.sh' '$veltra' '$dir' ${numbers[*]}" \
    /dev/null <"$work/silence" >/dev/null 5>&-
  for i in "${!names[@]}"; do
    name=${names[$i]} n=${numbers[$i]}
    what="$shell, SIG$name"
    rc=$(cat "$dir/rc.$n" 2>/dev/null)
    [ "$rc" = "$(status "$name")" ] || fail "$what: status ${rc:-none}, not $(status "$name")"
    [ -s "$dir/during.$n" ] && ! cmp -s "$dir/before.$n" "$dir/during.$n" ||
      fail "$what: the program never took the terminal"
    cmp -s "$dir/before.$n" "$dir/after.$n" || fail "$what: the terminal was not given back"
  done
  # The terminal is raw before the first line check: a fault that early has No line number.
  report='Division by zero in (line 5 of|No line number in) module VELTRA'
  grep -Eq "$report" "$dir/out.$(signal_number FPE)" ||
    fail "$shell, SIGFPE: no fault report"
done

conclude lifetime_terminal_signals
