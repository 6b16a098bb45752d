#!/bin/bash
# Keys from redirected standard input and from a terminal: every byte is a key, the end of input
# ends the program, "?" takes the credit path; on a terminal a typed key ends a headless run,
# Ctrl+\ is Ctrl+Break, and the terminal gets its settings back.
set -u
veltra=$1
clock=(--clock 12:00:00.50)
credit=$'Sia programa parase Zubreviontakis\r\n'
source "$(dirname "$0")/common.bash"

# run NAME EXPECTED_OUTPUT COMMAND...: status 0 and exactly that standard output.
expect_run() {
  local name=$1 expected=$2
  shift 2
  "$@" >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq 0 ] || fail "$name: exit status $status ($(head -c 200 "$work/err"))"
  [ "$(cat "$work/out"; echo .)" = "$expected." ] || fail "$name: output $(od -An -c "$work/out" | head -3)"
}

expect_run "a redirected x" "" bash -c "printf x | '$veltra' --headless ${clock[*]}"
expect_run "empty standard input" "" bash -c "'$veltra' --headless < /dev/null"
expect_run "the credit path" "$credit" bash -c "printf '?x' | '$veltra' --headless ${clock[*]}"
expect_run "the credit path to the end of input" "$credit" \
  bash -c "printf '?' | '$veltra' --headless ${clock[*]}"

# Every byte on its own is a key: all but "?" end the program at the first poll.
for byte in $(seq 0 255); do
  printf "\\x$(printf %02x "$byte")" >"$work/in"
  "$veltra" --headless "${clock[@]}" <"$work/in" >"$work/out" 2>/dev/null
  status=$?
  [ "$status" -eq 0 ] || fail "byte $byte: exit status $status"
  if [ "$byte" -eq 63 ]; then
    [ "$(cat "$work/out"; echo .)" = "$credit." ] || fail "byte 63: no credit line"
  else
    [ -s "$work/out" ] && fail "byte $byte: wrote $(od -An -c "$work/out" | head -2)"
  fi
done

# The terminal keyboard, through a pseudo-terminal: script(1) runs the command on one and
# forwards its own standard input to it. The command records whether the terminal's settings
# came back unchanged.
if ! command -v script >/dev/null; then
  echo "skip: the terminal tests need script(1) (util-linux)"
  [ "$fails" -eq 0 ] || exit 1
  exit 0
fi

# on_terminal SECONDS_TO_LIVE KEYS_COMMAND: runs veltra on a terminal; KEYS_COMMAND types on it,
# and the terminal stays open until the run is over. The run notes the program's pid in
# $work/pid, and $work/raw once the program has the terminal in raw mode; script -f writes what
# the terminal shows at once.
on_terminal() {
  local limit=$1 feed=$2
  local inner="settings=\$(stty -g); '$veltra' --headless ${clock[*]} </dev/tty & p=\$!;"
  inner+=" echo \$p >'$work/pid'; i=0;"
  inner+=" while [ \"\$(stty -g)\" = \"\$settings\" ] && [ \$i -lt 1000 ]; do sleep 0.01; i=\$((i+1)); done;"
  inner+=" touch '$work/raw'; wait \$p; status=\$?;"
  inner+=" [ \"\$settings\" = \"\$(stty -g)\" ] && echo SETTINGS-KEPT; exit \$status"
  rm -f "$work/done" "$work/pid" "$work/raw"
  (eval "$feed"; wait_until 30 test -e "$work/done") |
    { timeout "$limit" script -qfec "$inner" /dev/null >"$work/term" 2>&1; echo $? >"$work/status"; touch "$work/done"; }
  return "$(cat "$work/status")"
}
# typing KEYS: once the program has the terminal, types KEYS (printf's format).
typing() { wait_until 30 test -e "$work/raw" && printf "$1"; }
# at_prompt: the exit prompt is shown and the program waits for its key.
at_prompt() {
  wait_until 30 grep -q 'Hit any key' "$work/term" && wait_until 30 waits_for_key "$(cat "$work/pid")"
}

on_terminal 20 "typing x"
status=$?
[ "$status" -eq 0 ] || fail "terminal: a typed x gave exit status $status"
grep -q SETTINGS-KEPT "$work/term" || fail "terminal: settings not given back after x"

# Without a key the run goes on: the x above is what ended it.
on_terminal 1 "true"
status=$?
[ "$status" -eq 124 ] || fail "terminal: with no key the run ended by itself ($status)"

on_terminal 20 "typing '\\033[A'"
status=$?
[ "$status" -eq 0 ] || fail "terminal: an arrow key gave exit status $status"
grep -q SETTINGS-KEPT "$work/term" || fail "terminal: settings not given back after an arrow"

# Ctrl+C is an ordinary key; Ctrl+\ is Ctrl+Break: "*Break*", the prompt, then any key ends.
on_terminal 20 "typing '\\003'"
status=$?
[ "$status" -eq 0 ] || fail "terminal: Ctrl+C gave exit status $status"
grep -q 'Break' "$work/term" && fail "terminal: Ctrl+C broke the program"

on_terminal 20 "typing '\\034'; at_prompt; printf y"
status=$?
[ "$status" -eq 0 ] || fail "terminal: Ctrl+\\ gave exit status $status"
grep -q '\*Break\*' "$work/term" || fail "terminal: Ctrl+\\ did not break: $(head -c 200 "$work/term")"
grep -q 'Hit any key to return to system' "$work/term" || fail "terminal: no exit prompt"
grep -q SETTINGS-KEPT "$work/term" || fail "terminal: settings not given back after a break"

[ "$fails" -eq 0 ] || exit 1
echo "pass"
