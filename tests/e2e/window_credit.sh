#!/usr/bin/env bash
# The keys of the program in a real window: "?" shows the credit line in colour 4 from row 1,
# column 1 and waits for one more key, which ends the program with status 0; an arrow key ends
# it at once without the credit line; with standard input redirected the keys come from there.
set -u
veltra=$1
source "$(dirname "$0")/window_common.bash"

# The credit line's cells as the program draws them (cells are replaced whole, so the block
# does not depend on the frame under it).
"$veltra" --headless --console --clock 12:00:00.50 --frames 3 --keys '?x' \
  --screenshot "$work/credit.png" </dev/null >/dev/null || fail "the headless credit run failed"
credit_block() { "$check" same "$1" "$work/credit.png" 0 0 272 16; }

start --screenshot "$work/shot.png" && {
  xdotool type '?'
  # The credit line's key wait holds the picture (at most 20 tries, a second each).
  within_tries 20 still || fail "the picture goes on after \"?\""
  running || fail "the program did not wait for a key after \"?\""
  xdotool key x
  finish
  [ "$code" = 0 ] || fail "credit: status $code"
  colours=$("$check" colours "$work/shot.png" 0 0 272 16)
  [ "$colours" = "0 4" ] || fail "the credit block holds colours '$colours', not 0 and 4"
  credit_block "$work/shot.png" || fail "the credit block is not the credit line"
  [ -s "$work/out" ] && fail "credit wrote $(od -An -c "$work/out" | head -3)"
}

start --screenshot "$work/arrow.png" && {
  xdotool key Up
  finish
  [ "$code" = 0 ] || fail "arrow: status $code"
  credit_block "$work/arrow.png" && fail "an arrow key showed the credit line"
}
# Standard input redirected, without --console: the keys come from there, not from the window
# (which still shows the program).
mkfifo "$work/keys"
exec 6<>"$work/keys"
"$veltra" --clock 12:00:00.50 <"$work/keys" >"$work/out" 2>"$work/err" &
program_pid=$!
if timeout 60 xdotool search --sync --name '^Veltra( |$)' windowfocus --sync >/dev/null; then
  sleep 1
  xdotool key Escape
  sleep 1
  running || fail "a key in the window ended a program that reads standard input"
fi
printf x >&6
finish
[ "$code" = 0 ] || fail "keys from standard input: status $code"
exec 6>&-
conclude
