#!/usr/bin/env bash
# The launcher (the `veltra` command) starts the animation program found relative to its own
# file, through any link to it, with the arguments unchanged; without the program it says so in
# one line on standard error and ends with the shell's status for a command not found.
set -u
veltra=$1
source "$(dirname "$0")/common.bash"

# Through a link in another folder (as the screensaver daemon's module is): the same program.
ln -s "$veltra" "$work/linked"
same_picture_and_output "through a link" "$work/linked" --headless --clock 12:00:00.50 \
  --frames 30 --keys '?x'

# Arguments reach the program as they were given, an empty one included.
"$veltra" --headless --frames 1 --keys '' </dev/null >"$work/out" 2>"$work/err"
code=$?
"$veltra_program" --headless --frames 1 --keys '' </dev/null >"$work/out2" 2>"$work/err2"
[ $code = $? ] && cmp -s "$work/err" "$work/err2" || fail "an empty argument: $(cat "$work/err")"

# A launcher without its program.
cp "$veltra" "$work/alone"
"$work/alone" --version >"$work/out" 2>"$work/err" </dev/null
code=$?
[ $code = 127 ] || fail "without the program: status $code"
[ -s "$work/out" ] && fail "without the program, on standard output: $(cat "$work/out")"
expected="veltra: cannot start $work/libexec/veltra/veltra: No such file or directory"
[ "$(cat "$work/err")" = "$expected" ] || fail "without the program: $(cat "$work/err")"

conclude launcher
