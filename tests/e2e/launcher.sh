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

# A copy in another folder, with no program beside it: the installed one (for the build's
# launcher, the build's program).
cp "$veltra" "$work/copy"
"$work/copy" --version >"$work/out" 2>"$work/err" </dev/null
code=$?
[ $code = 0 ] && grep -q '^veltra [0-9]' "$work/out" ||
  fail "a copy elsewhere: status $code, $(cat "$work/out" "$work/err")"

# Neither beside it nor installed: one line naming both, the shell's status for no command.
installed=$(dirname "$veltra")/installed/veltra
if [ -x "$installed" ] && [ ! -e /usr/local/libexec/veltra/veltra ] &&
  strings "$installed" | grep -qx /usr/local/libexec/veltra/veltra; then
  cp "$installed" "$work/alone"
  "$work/alone" --version >"$work/out" 2>"$work/err" </dev/null
  code=$?
  [ $code = 127 ] || fail "without the program: status $code"
  [ -s "$work/out" ] && fail "without the program, on standard output: $(cat "$work/out")"
  expected="veltra: cannot start $work/../libexec/veltra/veltra nor /usr/local/libexec/veltra/veltra: No such file or directory"
  [ "$(cat "$work/err")" = "$expected" ] || fail "without the program: $(cat "$work/err")"
fi

# From a folder whose path fits the system's limit (PATH_MAX, 4096 bytes with the closing zero)
# but not with the program's part after it: said so, and never the installed program instead
# of the one beside it. Made and started from inside, as no call takes such a whole path.
deep=$work/deep
mkdir "$deep"
parts=()
length=${#deep}
while [ $((length + 201)) -lt 4080 ]; do parts+=("$(printf 'd%.0s' $(seq 200))"); length=$((length + 201)); done
parts+=("$(printf 'e%.0s' $(seq $((4080 - length - 1))))")  # the folder's path: 4080 bytes
(
  cd "$deep" || exit 1
  for part in "${parts[@]}"; do mkdir "$part" && cd "$part" || exit 1; done
  mkdir -p libexec/veltra && printf '#!/bin/sh\necho beside\n' >libexec/veltra/veltra &&
    chmod +x libexec/veltra/veltra && cp "$veltra" veltra || exit 1
  exec ./veltra --version
) >"$work/out" 2>"$work/err" </dev/null
code=$?
[ $code = 126 ] || fail "from a folder too deep: status $code, $(cat "$work/out")"
grep -q '^veltra: cannot start .*PATH_MAX' "$work/err" || fail "from a folder too deep: $(cat "$work/err")"
[ -s "$work/out" ] && fail "from a folder too deep, a program ran: $(cat "$work/out")"
rm -rf "$deep"

conclude launcher
