#!/usr/bin/env bash
# The terminal keyboard over a stop and over the loss of its terminal, under dash and bash:
#   - SIGTSTP gives the terminal its settings back while the program is stopped; SIGCONT takes
#     it into raw mode again, so that a key typed then (no Enter) ends the run;
#   - a terminal that goes away (the pseudo-terminal's master closed) without a SIGHUP reaching
#     the program (the terminal is not its controlling one) ends it in order with status 0.
set -u
veltra=$1
source "$(dirname "$0")/common.bash"
require_tools script stty

# Run on the terminal as at an interactive prompt (job control on): the program in the
# foreground; a helper in the background (reading the terminal from /dev/tty) stops it once it
# has the terminal in raw mode; the shell notes the settings while it is stopped and brings it
# back with fg; the helper notes the settings once raw mode is back, and the key then comes from
# outside. The helper ends the program (SIGKILL) if nothing else has within 50 s.
cat >"$work/stop.sh" <<'INNER'
veltra=$1 dir=$2
set -m
settings() { stty -g </dev/tty; }
before=$(settings)
echo "$before" >"$dir/before"
(
  i=0
  while [ ! -s "$dir/pid" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i + 1)); done
  p=$(cat "$dir/pid")
  while [ "$(settings)" = "$before" ] && [ $i -lt 2000 ]; do sleep 0.01; i=$((i + 1)); done
  raw=$(settings)
  echo "$raw" >"$dir/raw"
  kill -TSTP "$p"
  while [ ! -e "$dir/stopped" ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i + 1)); done
  while [ "$(settings)" != "$raw" ] && [ $i -lt 4000 ]; do sleep 0.01; i=$((i + 1)); done
  settings >"$dir/continued"
  while kill -0 "$p" 2>/dev/null && [ $i -lt 5000 ]; do sleep 0.01; i=$((i + 1)); done
  kill -KILL "$p" 2>/dev/null
) &
sh -c 'echo $$ >"$1"; exec "$2" --headless --clock 12:00:00.00' sh "$dir/pid" "$veltra" \
  >"$dir/out" 2>"$dir/err"
echo $? >"$dir/stop-status"
settings >"$dir/while-stopped"
touch "$dir/stopped"
fg >/dev/null
echo $? >"$dir/rc"
settings >"$dir/after"
INNER

# Run on the terminal: the program in a session of its own, so that the terminal is its
# standard input but not its controlling terminal and no hangup signal can reach it; the
# terminal is taken away from outside once $dir/raw exists.
cat >"$work/gone.sh" <<'INNER'
veltra=$1 dir=$2
before=$(stty -g)
setsid -w "$veltra" --headless --clock 12:00:00.00 </dev/tty >"$dir/out" 2>"$dir/err" &
p=$!
echo $p >"$dir/pid"
# This shell outlives its terminal to report the status (before "raw" tells the test to close
# the terminal; the program, started first, keeps SIGHUP at its default).
trap '' HUP
i=0
while [ "$(stty -g)" = "$before" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i + 1)); done
[ "$(stty -g)" != "$before" ] && touch "$dir/raw"
wait $p
echo $? >"$dir/rc"
INNER

for shell in dash bash; do
  command -v $shell >/dev/null || { echo "no $shell: its cases skipped"; continue; }

  # --- Stop and continue ------------------------------------------------------------------------
  dir=$work/$shell-stop
  mkdir "$dir"
  # script(1) passes the end of its input on to the terminal as Ctrl+D: a pipe held open, into
  # which the key is written.
  mkfifo "$dir/keys"
  exec 5<>"$dir/keys"
  timeout 60 script -qec "$shell '$work/stop.sh' '$veltra' '$dir'" /dev/null <"$dir/keys" \
    >/dev/null 5>&- &
  script_pid=$!
  wait_until 30 test -s "$dir/continued" && printf x >&5
  finish_job $script_pid 60
  exec 5>&-
  what="$shell, stop and continue"
  [ "$(cat "$dir/stop-status" 2>/dev/null)" = $((128 + $(signal_number TSTP))) ] ||
    fail "$what: SIGTSTP did not stop the program ($(cat "$dir/stop-status" 2>/dev/null))"
  [ "$(cat "$dir/rc" 2>/dev/null)" = 0 ] || fail "$what: status $(cat "$dir/rc" 2>/dev/null)"
  cmp -s "$dir/before" "$dir/while-stopped" || fail "$what: the terminal was not given back"
  cmp -s "$dir/raw" "$dir/continued" || fail "$what: SIGCONT did not take the terminal again"
  cmp -s "$dir/before" "$dir/after" || fail "$what: the terminal was not given back at the end"

  # --- The terminal goes away -------------------------------------------------------------------
  dir=$work/$shell-gone
  mkdir "$dir"
  mkfifo "$dir/silence"
  exec 5<>"$dir/silence"
  script -qec "$shell '$work/gone.sh' '$veltra' '$dir'" /dev/null <"$dir/silence" >/dev/null 5>&- &
  script_pid=$!
  disown $script_pid  # killed below: no job report
  what="$shell, terminal gone"
  if wait_until 20 test -e "$dir/raw"; then
    kill -KILL $script_pid
    wait_until 30 test -s "$dir/rc" || fail "$what: the program runs on without its terminal"
    [ "$(cat "$dir/rc" 2>/dev/null)" = 0 ] || fail "$what: status $(cat "$dir/rc" 2>/dev/null)"
  else
    fail "$what: the program never took the terminal"
  fi
  kill -KILL "$(cat "$dir/pid")" $script_pid 2>/dev/null
  exec 5>&-
done

conclude lifetime_terminal_stop
