#!/usr/bin/env bash
# Capture targets (--screenshot, --record): each kind of target with the status it gives and
# what is on disk afterwards; writes that fail; and ends by signal, after which nothing but a
# complete file may be left in the capture folder.
set -u
veltra=$1
check=$(dirname "$veltra")/screen_check
source "$(dirname "$0")/common.bash"
runs=${VELTRA_CAPTURE_RUNS:-3}

short=(--headless --clock 12:00:00.50 --frames 3)

# run EXPECTED-STATUS ARGS...: runs the short animation; the status must be the one expected.
run() {
  local expected=$1
  shift
  "$veltra" "${short[@]}" "$@" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" = "$expected" ] || fail "$* -> status $status, not $expected: $(head -2 "$work/err")"
}

is_gif() { [ "$("$check" frames "$1" 2>/dev/null)" = 4 ]; }
is_png() { [ "$(head -c 4 "$1" | od -An -c | tr -d ' ')" = '211PNG' ]; }
# only FOLDER NAMES...: the folder holds exactly these names, hidden ones included.
only() {
  local folder=$1
  shift
  local want have
  want=$(printf '%s\n' "$@" | sort)
  have=$(ls -A "$folder" | sort)
  [ "$have" = "$want" ] || fail "in $folder: '$(echo $have)', not '$(echo $want)'"
}

# --- the kinds of target ---------------------------------------------------------------------
d=$work/kinds
mkdir -p "$d/other"

echo old >"$d/regular.gif"
run 0 --record "$d/regular.gif"
is_gif "$d/regular.gif" || fail "a regular file is not replaced by the recording"

run 0 --record "$d/missing.gif" --screenshot "$d/missing.png"
is_gif "$d/missing.gif" || fail "a missing name is not written"
is_png "$d/missing.png" || fail "a missing screenshot name is not written"

echo old >"$d/other/target.gif"
ln -s other/target.gif "$d/link.gif"
run 0 --record "$d/link.gif"
[ -L "$d/link.gif" ] || fail "the symlink was replaced"
is_gif "$d/other/target.gif" || fail "the symlink's target is not written"
ln -s other/dangling.png "$d/dangling.png"
run 0 --screenshot "$d/dangling.png"
[ -L "$d/dangling.png" ] && is_png "$d/other/dangling.png" || fail "a dangling symlink's target"

mkfifo "$d/fifo"
cat "$d/fifo" >"$work/from-fifo" &
reader=$!
run 0 --record "$d/fifo"
wait $reader
[ -p "$d/fifo" ] || fail "the FIFO was replaced"
is_gif "$work/from-fifo" || fail "the recording did not come through the FIFO"

# A character device: a null device of our own where we may make one, else the system's.
if mknod "$d/null" c 1 3 2>/dev/null; then device=$d/null; else device=/dev/null; fi
run 0 --record "$device" --screenshot "$work/shot.png"
[ -c "$device" ] || fail "$device is no longer a character device"
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  # Not refused to a user who may write it but not make files beside it.
  setpriv --reuid=65534 --regid=65534 --clear-groups "$veltra" "${short[@]}" --record /dev/null \
    </dev/null >/dev/null 2>"$work/err" || fail "--record /dev/null as a user: $(cat "$work/err")"
fi

mkdir "$d/folder.gif"
run 2 --record "$d/folder.gif"
[ -d "$d/folder.gif" ] && [ -z "$(ls -A "$d/folder.gif")" ] || fail "the folder target changed"
run 2 --record ''
run 2 --screenshot ''
run 2 --screenshot "$d/same" --record "$d/same"
run 2 --screenshot "$d/link.gif" --record "$d/other/target.gif"
# Standard output carries the program's own bytes: no capture goes there, by any name; and two
# names of one pipe or one terminal are one file.
run 2 --screenshot /dev/stdout
"$veltra" "${short[@]}" --screenshot /dev/stdout --record /dev/stdout </dev/null 2>"$work/err" |
  cat >"$work/piped"
status=${PIPESTATUS[0]}
[ "$status" = 2 ] && [ ! -s "$work/piped" ] || fail "/dev/stdout twice into a pipe: status $status"
grep -q "standard output" "$work/err" || fail "/dev/stdout into a pipe: $(cat "$work/err")"
"$veltra" "${short[@]}" --screenshot /dev/fd/3 --record /dev/fd/4 </dev/null 3>&1 4>&1 \
  >/dev/null 2>"$work/err" | cat >"$work/piped"
[ "${PIPESTATUS[0]}" = 2 ] && grep -q "the same file" "$work/err" ||
  fail "two descriptors of one pipe are taken: $(cat "$work/err")"
"$veltra" "${short[@]}" --screenshot /dev/null --record /dev/null </dev/null >/dev/null 2>&1 ||
  fail "the null device twice is refused"
if command -v script >/dev/null; then
  script -qec "'$veltra' ${short[*]} --screenshot /dev/tty" /dev/null </dev/null >"$work/tty" 2>&1
  status=$?
  [ "$status" = 2 ] && grep -q "standard output" "$work/tty" ||
    fail "/dev/tty with standard output that terminal: status $status, $(head -2 "$work/tty")"
fi

long=$(printf 'x%.0s' $(seq 250))
run 0 --record "$d/$long.gif"  # 254 bytes: the longest name but one
is_gif "$d/$long.gif" || fail "a 254-byte name is not written"
run 2 --record "$d/${long}xx.gif"  # 256 bytes: too long
only "$d" regular.gif missing.gif missing.png other link.gif dangling.png fifo \
  $([ "$device" = "$d/null" ] && echo null) folder.gif "$long.gif"
only "$d/other" target.gif dangling.png

# --- writes that fail --------------------------------------------------------------------------
f=$work/failing
mkdir -p "$f"
# expect_write_failure FILE ARGS...: status 1 and one line naming the file.
expect_write_failure() {
  local file=$1
  shift
  run 1 "$@"
  grep -q "^veltra: cannot write '$file': " "$work/err" || fail "$*: stderr $(head -2 "$work/err")"
}
expect_write_failure /dev/full --record /dev/full
expect_write_failure /dev/full --screenshot /dev/full
mkfifo "$f/fifo"
head -c 100 "$f/fifo" >/dev/null &  # a reader that goes away
expect_write_failure "$f/fifo" --headless --unpaced --frames 200 --record "$f/fifo"
wait
echo old >"$f/r.gif"
(ulimit -f 8 && exec "$veltra" --headless --unpaced --frames 200 --record "$f/r.gif" \
  </dev/null >/dev/null 2>"$work/err")
status=$?
[ "$status" = 1 ] || fail "past the file size limit: status $status"
grep -q "^veltra: cannot write '$f/r.gif': File too large" "$work/err" ||
  fail "past the file size limit: $(head -2 "$work/err")"
[ "$(cat "$f/r.gif")" = old ] || fail "past the file size limit, the old file changed"
only "$f" fifo r.gif

# --- ends by signal ------------------------------------------------------------------------------
s=$work/signals
mkdir -p "$s"
# Waits until the recording's file is open (an unnamed file, or a hidden one), at most ten
# seconds.
wait_recording() {
  local i
  for i in $(seq 1000); do
    ls -l /proc/$1/fd 2>/dev/null | grep -q -e '(deleted)' -e '\.veltra-' && return 0
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.01
  done
  return 1
}
# After an end by signal only a complete recording may be there.
complete_or_nothing() {
  local left
  left=$(ls -A "$s")
  if [ -n "$left" ] && { [ "$left" != r.gif ] || [ "$("$check" frames "$s/r.gif")" -lt 1 ]; }; then
    fail "$1 left: $left"
  fi
  rm -f "$s/r.gif"
}
for i in $(seq "$runs"); do
  for signal in KILL FPE XFSZ TERM TERM-TERM; do
    "$veltra" --headless --frames 1000000000 --record "$s/r.gif" </dev/null >/dev/null 2>&1 &
    pid=$!
    wait_recording $pid || fail "SIG$signal: the recording never started"
    case $signal in
      TERM-TERM) kill -TERM $pid; sleep 0.00$((i % 10)); kill -TERM $pid 2>/dev/null ;;
      *) kill -$signal $pid ;;
    esac
    for j in $(seq 1000); do kill -0 $pid 2>/dev/null || break; sleep 0.01; done
    kill -KILL $pid 2>/dev/null
    wait $pid 2>/dev/null
    complete_or_nothing "SIG$signal (run $i)"
  done
done

if [ "$fails" -gt 0 ]; then
  echo "$fails failure(s)"
  exit 1
fi
echo "pass"
