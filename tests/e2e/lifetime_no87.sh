#!/usr/bin/env bash
# The NO87= entry at start-up: the blanks after "=" are skipped and any text that remains is
# written to standard output first, followed by CR LF; no value ever breaks start-up.
set -u
veltra=$1
source "$(dirname "$0")/common.bash"

# expect_echo EXPECTED ENTRY...: the run with exactly these environment entries writes EXPECTED.
expect_echo() {
  local expected=$1 code
  shift
  env -i "$@" "$veltra" --headless --frames 1 </dev/null >"$work/out" 2>"$work/err"
  code=$?
  printf '%s' "$expected" >"$work/expected"
  if [ $code -ne 0 ] || ! cmp -s "$work/out" "$work/expected"; then
    echo "FAIL: env $(printf '%q ' "${@:0:3}" | cut -c1-80) -> status $code, output $(head -c 80 "$work/out" | od -An -c | head -2)"
    fails=$((fails + 1))
  fi
}

long=$(head -c 100000 /dev/zero | tr '\0' 'n')
expect_echo $'fast\r\n' 'NO87=  fast'
expect_echo $'x\r\n' 'NO87=x'
expect_echo '' 'NO87='
expect_echo '' 'NO87=      '
expect_echo $'a b  \r\n' 'NO87=   a b  '
expect_echo "$long"$'\r\n' "NO87=$long"
expect_echo $'\xe9t\xe9 \xff\x80\r\n' $'NO87= \xe9t\xe9 \xff\x80'
expect_echo '' 'no87=lower'
expect_echo '' 'XNO87=inside'
expect_echo '' 'NO8=7'
expect_echo $'later\r\n' 'HOME=/' 'NO87=later'

[ $fails -eq 0 ] && echo "lifetime_no87: all passed"
exit $((fails > 0))
