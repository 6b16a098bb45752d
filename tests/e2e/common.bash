# The prelude of the end-to-end scripts: a work folder removed at the exit, a failure counter,
# and small helpers. Source it after setting veltra=$1.
#
#   fail MESSAGE...        counts a failure and says what it was
#   conclude [NAME]        the script's end: status 1 after any failure, else "pass"
#   require_tools TOOL...  skips the script (status 77) when a tool is not installed
#   without_leak_checks    for runs through the display libraries, whose caches are never freed
#   at_exit COMMAND        runs COMMAND (a string) at the exit, before the work folder goes
#   wait_until SECONDS COMMAND...
#                          polls COMMAND every 10 ms until it succeeds; fails after SECONDS
#   signal_number NAME     the number of signal NAME (USR1, RTMIN, ...) on this system
#   same_picture_and_output WHAT OTHER ARGS...
#                          OTHER (another build or copy) run with ARGS gives the screenshot
#                          and the output of the build's program
#   holds_signals PID      the program runs in PID and holds its signals (SIGCONT, always among
#                          them, is blocked from the first thing it does): a signal sent now is
#                          the program's to take
#   holds_requests PID     the launcher or the program runs in PID and holds SIGTERM and the
#                          other requests (blocked by the launcher's first act): a request sent
#                          now is the program's, not that of the shell that forked PID
#   waits_for_key PID      the program's main thread sleeps on a condition (its key wait, once
#                          the exit prompt is shown and its settling time is over)
#   finish_job PID [SECONDS]
#                          waits (30 s by default) for the background job PID to end; sets
#                          code to its status, or to "hung" (the job then killed; what each of
#                          its threads waited in is printed)
#   take_interrupts        for a script that sends SIGINT or SIGQUIT (see below)
#   running, finish        the program that a script's start function put in the background
#                          (its pid in program_pid, killed at the exit): whether it still runs;
#                          waits (at most 20 s) for it to end and sets code, or "hung"
#
# A script's background jobs start with SIGINT and SIGQUIT ignored, and the program keeps an
# ignored signal ignored. take_interrupts turns job control on (set -m), under which jobs start
# with them as a program started from a terminal has them; a script that was itself started
# with them ignored (a background job of another script) cannot undo that, so it runs again
# from the start with them at their defaults.
work=$(mktemp -d)
# $veltra is the launcher; the process it starts runs the animation program, found beside it
# in the build tree.
veltra_program=$(dirname "$veltra")/libexec/veltra/veltra
[ -x "$veltra_program" ] || veltra_program=$veltra
exit_commands=()
run_exit_commands() {
  local command
  for command in "${exit_commands[@]}"; do eval "$command"; done
  rm -rf "$work"
}
trap run_exit_commands EXIT
# Without a session bus, the message bus library that SDL's video starts forks a child to
# launch one; in the sanitizer build that child can deadlock in the allocator, whose lock
# another of the program's threads held at the fork, and the program waits on it for ever. An
# address that nothing listens on makes the library give up at once, as a desktop's bus
# would answer at once.
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
fails=0

fail() {
  echo "FAIL: $*"
  fails=$((fails + 1))
}

conclude() {
  if [ "$fails" -gt 0 ]; then
    echo "${1:+$1: }$fails failure(s)"
    exit 1
  fi
  echo "${1:+$1: }pass"
  exit 0
}

require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit 77; }
  done
}

# The display libraries keep caches they never free (some from modules already unloaded, which
# no suppression can name): leaks are checked by the unit tests, not through a window.
without_leak_checks() {
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}

at_exit() { exit_commands+=("$1"); }

wait_until() {
  local limit=$(($1 * 100)) i
  shift
  for ((i = 0; i < limit; i++)); do
    "$@" && return 0
    sleep 0.01
  done
  "$@"
}

signal_number() { kill -l "$1"; }

# same_picture_and_output WHAT OTHER ARGS...: OTHER, run with ARGS, draws the screen and writes
# the output that the build's program does (standard input empty).
same_picture_and_output() {
  local what=$1 other=$2
  shift 2
  "$other" "$@" --screenshot "$work/other.png" </dev/null >"$work/other.out" ||
    fail "$what: status $?"
  "$veltra_program" "$@" --screenshot "$work/built.png" </dev/null >"$work/built.out"
  cmp -s "$work/other.png" "$work/built.png" || fail "$what: another picture"
  cmp -s "$work/other.out" "$work/built.out" || fail "$what: other output"
}

holds_signals() {
  local key value
  [ /proc/"$1"/exe -ef "$veltra_program" ] || return 1
  while read -r key value; do
    [ "$key" = SigBlk: ] && (((16#$value >> 17) & 1)) && return 0
  done <"/proc/$1/status"
  return 1
} 2>/dev/null

holds_requests() {
  local key value
  [ /proc/"$1"/exe -ef "$veltra" ] || [ /proc/"$1"/exe -ef "$veltra_program" ] || return 1
  while read -r key value; do
    [ "$key" = SigBlk: ] && (((16#$value >> 14) & 1)) && return 0
  done <"/proc/$1/status"
  return 1
} 2>/dev/null

waits_for_key() {
  local where=
  read -r where <"/proc/$1/wchan" 2>/dev/null  # no line end: read fails, where is set
  [[ $where == *futex* ]]
}

ended() { ! kill -0 "$1" 2>/dev/null; }

# threads_of PID: what each thread of PID is and where it waits (for a hang's message).
threads_of() {
  local task
  printf '%s' "$(tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null)"
  for task in /proc/"$1"/task/*; do
    printf '; %s in %s' "$(cat "$task/comm" 2>/dev/null)" "$(cat "$task/wchan" 2>/dev/null)"
  done
}

finish_job() {
  if wait_until "${2:-30}" ended "$1"; then
    wait "$1"
    code=$?
  else
    echo "hung: $(threads_of "$1")"
    kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    code=hung
  fi
}

take_interrupts() {
  # What a command started now inherits (the shell may ignore signals for itself alone).
  local inherited
  inherited=$(grep '^SigIgn:' /proc/self/status)
  if (((16#${inherited##*[[:space:]]} >> 1) & 3)) && [ -z "${VELTRA_INTERRUPTS_RESET:-}" ]; then
    require_tools perl
    run_exit_commands
    trap - EXIT
    VELTRA_INTERRUPTS_RESET=1 exec perl -e '$SIG{INT} = $SIG{QUIT} = "DEFAULT"; exec @ARGV or die' \
      bash "$0" "$veltra"
  fi
  set -m
}

program_pid=
at_exit '[ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null'
running() { kill -0 "$program_pid" 2>/dev/null; }
finish() {
  finish_job "$program_pid" 20
  program_pid=
}
