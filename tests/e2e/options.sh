#!/usr/bin/env bash
# The command line: bad options fail before anything runs, with the line that names the fault
# and the pointer to --help on standard error (not the whole usage) and status 2; good ones run
# headless to a reproducible end. --help tells the options and the keys.
set -u
veltra=$1
source "$(dirname "$0")/common.bash"

expect_usage_error() {
  local out err code
  "$veltra" "$@" </dev/null >"$work/out" 2>"$work/err"
  code=$?
  if [ $code -ne 2 ] || [ -s "$work/out" ] || ! head -1 "$work/err" | grep -q '^veltra: ' ||
     [ "$(sed -n 2p "$work/err")" != "Try 'veltra --help' for more information." ] ||
     [ "$(wc -l <"$work/err")" -ne 2 ]; then
    echo "FAIL: veltra $* -> status $code, stderr: $(head -1 "$work/err")"
    fails=$((fails + 1))
  fi
}

expect_usage_error --bogus
expect_usage_error --headless --clock 25:00:00.00
expect_usage_error --headless --clock 12:00
expect_usage_error --headless --clock ab:cd:ef.gh
expect_usage_error --headless --clock 12:60:00.00
expect_usage_error --headless --clock
expect_usage_error --headless --frames 0
expect_usage_error --headless --frames -3
expect_usage_error --headless --frames junk
expect_usage_error --headless --frames 12x
expect_usage_error --headless --keys x
expect_usage_error --headless --frames 3 --keys '\q'
expect_usage_error --headless --frames 3 --keys '\x4'
expect_usage_error --headless --frames 3 --keys '\x00'
expect_usage_error --headless --fps 0
expect_usage_error --headless --scale many
expect_usage_error --headless --screenshot "$work/missing/dir/shot.png"
expect_usage_error --headless --frames 1 --record "$work/missing/rec.gif"
expect_usage_error --headless --screenshot "$work/"
# Contradictions, empty values and wrong extensions: refused before anything runs or is written.
expect_usage_error --headless --fullscreen
expect_usage_error --headless --scale=2
expect_usage_error --unpaced --fps 30
expect_usage_error --fps=
expect_usage_error --headless --screenshot ''
expect_usage_error --headless --frames 1 --record ''
expect_usage_error --headless --frames 1 --screenshot "$work/shot.gif"
expect_usage_error --headless --frames 1 --record "$work/rec.png"
expect_usage_error --headless --unpaced --record "$work/rec.gif"
expect_usage_error --headless --record "$work/rec.gif"
chmod 500 "$work" 2>/dev/null
if [ "$(id -u)" -ne 0 ]; then expect_usage_error --headless --screenshot "$work/shot.png"; fi
chmod 700 "$work"
# Nothing may have been left behind by the failed runs.
if [ -n "$(ls -A "$work" | grep -v -e '^out$' -e '^err$')" ]; then
  echo "FAIL: files left behind: $(ls -A "$work")"
  fails=$((fails + 1))
fi

"$veltra" --help >"$work/help" 2>&1 </dev/null || { echo "FAIL: --help"; fails=$((fails + 1)); }
grep -q -- '--screenshot' "$work/help" || { echo "FAIL: --help text"; fails=$((fails + 1)); }
for key in Escape '?' Ctrl+Break Pause Ctrl+PrtSc Alt+Enter; do
  grep -q "^  .*$key" "$work/help" || fail "--help does not tell the key $key"
done
[ "$(tail -1 "$work/help")" = "See veltra(6)." ] || fail "--help ends with: $(tail -1 "$work/help")"
"$veltra" --version </dev/null | grep -q '^veltra [0-9]' || { echo "FAIL: --version"; fails=$((fails + 1)); }
"$veltra" -h </dev/null | cmp -s - "$work/help" || fail "-h is not --help"
# Help and version that cannot be written: a failure status and one line on standard error.
if [ -w /dev/full ]; then
  for option in --help --version; do
    "$veltra" $option </dev/null >/dev/full 2>"$work/err"
    code=$?
    [ $code -eq 1 ] && grep -q "^veltra: cannot write .*No space left on device" "$work/err" ||
      fail "$option >/dev/full: status $code, stderr: $(cat "$work/err")"
  done
fi

# A scripted run ends after its frame with status 0 and writes its screenshot.
"$veltra" --headless --clock 12:00:00.50 --frames 50 --screenshot "$work/a.png" </dev/null >"$work/out"
code=$?
[ $code -eq 0 ] || { echo "FAIL: scripted run status $code"; fails=$((fails + 1)); }
[ -s "$work/a.png" ] || { echo "FAIL: no screenshot"; fails=$((fails + 1)); }
[ -s "$work/out" ] && { echo "FAIL: unexpected output: $(cat -v "$work/out")"; fails=$((fails + 1)); }
"$veltra" --headless --clock 12:00:00.50 --frames 50 --screenshot "$work/b.png" </dev/null >/dev/null
cmp -s "$work/a.png" "$work/b.png" || { echo "FAIL: the same clock gave different pictures"; fails=$((fails + 1)); }
ls "$work" | grep -q 'tmp\|probe' && { echo "FAIL: temporary files left: $(ls "$work")"; fails=$((fails + 1)); }

# The README's picture is what its documented command draws.
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
command=$(grep -o 'build/veltra --headless [^`]* --screenshot docs/veltra.png' "$source_dir/README.md")
if [ -z "$command" ]; then
  fail "the README does not say how its picture is made"
else
  read -r -a args <<<"${command#build/veltra }"
  "$veltra" "${args[@]/docs\/veltra.png/$work/readme.png}" </dev/null >/dev/null
  "$(dirname "$veltra")/screen_check" same "$work/readme.png" "$source_dir/docs/veltra.png" 0 0 640 480 ||
    fail "docs/veltra.png is not the picture of: $command"
fi

[ $fails -eq 0 ] && echo "options: all passed"
exit $((fails > 0))
