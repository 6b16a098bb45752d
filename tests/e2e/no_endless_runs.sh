#!/usr/bin/env bash
# Every run has a way to end, and the host says on standard error (never on standard output)
# why a run could not go as asked:
#   - an empty key script is refused; one that types nothing the program takes ends the run;
#   - --headless --console with standard input not a terminal is refused (status 2, one line);
#   - --console without a display and without a terminal: the error's exit prompt ends;
#   - no window: the program's own report on standard output, byte for byte, and one line on
#     standard error with the reason, the DISPLAY in force and --headless;
#   - a windowed run whose redirected input is empty says how to type in the window.
set -u
veltra=$1
source "$(dirname "$0")/common.bash"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
check=$(dirname "$veltra")/screen_check
report=$'\r\nIllegal function call in No line number in module VELTRA   at address 1000:0002\r\n'

# run SECONDS ARGS...: the program with stdin from /dev/null; sets code ("hung" after SECONDS).
run() {
  local limit=$1
  shift
  timeout "$limit" "$@" </dev/null >"$work/out" 2>"$work/err"
  code=$?
  [ "$code" = 124 ] && code=hung
}
one_line() { [ "$(wc -l <"$work/err")" = 1 ] && grep -q "$1" "$work/err"; }

# Each poll takes one key; a dropped key leaves nothing ready, so each costs a frame. The
# recording holds the frames and the last picture: Escape at frame 3 gives 4.
while read -r keys pictures; do
  run 60 "$veltra" --headless --clock 12:00:00.50 --frames 3 --keys "$keys" --record "$work/r.gif"
  [ "$code" = 0 ] || fail "--keys '$keys': status $code"
  [ -s "$work/out" ] && fail "--keys '$keys': wrote $(od -An -c "$work/out" | head -3)"
  frames=$("$check" frames "$work/r.gif" 2>&1)
  [ "$frames" = "$pictures" ] || fail "--keys '$keys': recorded '$frames' pictures, not $pictures"
done <<'CASES'
- 4
\x00\xFF 5
\x00\x00 4
\x00\xFF\x00\x00\x00\x8D 6
CASES

run 60 "$veltra" --headless --frames 3 --keys ''
[ "$code" = 2 ] || fail "--keys '': status $code"
[ -s "$work/out" ] && fail "--keys '': wrote to standard output"

run 60 "$veltra" --headless --console
[ "$code" = 2 ] || fail "--headless --console </dev/null: status $code"
[ -s "$work/out" ] && fail "--headless --console </dev/null: wrote to standard output"
one_line "no key could ever end the run" || fail "--headless --console: said '$(cat "$work/err")'"

run 60 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR \
  "$veltra" --console --clock 12:00:00.50
[ "$code" = 0 ] || fail "--console without display or terminal: status $code"
[ "$(cat "$work/out"; echo .)" = "$report"$'\r\nHit any key to return to system\r\n.' ] ||
  fail "--console without display or terminal: wrote $(od -An -c "$work/out" | head -8)"

for environment in "-u DISPLAY" "DISPLAY=:99.7 XDG_RUNTIME_DIR=$work/none"; do
  # shellcheck disable=SC2086
  run 60 env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR $environment \
    "$veltra" --clock 12:00:00.50
  [ "$code" = 0 ] || fail "no window ($environment): status $code"
  [ "$(cat "$work/out"; echo .)" = "$report." ] ||
    fail "no window ($environment): wrote $(od -An -c "$work/out" | head -8)"
  one_line "^veltra: no window (.*DISPLAY.*--headless runs without a display" ||
    fail "no window ($environment): said '$(cat "$work/err")'"
done

run 60 env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy "$veltra" --clock 12:00:00.50
[ "$code" = 0 ] || fail "empty input in a window: status $code"
[ -s "$work/out" ] && fail "empty input in a window: wrote $(od -An -c "$work/out" | head -3)"
one_line "start it with --console" || fail "empty input in a window: said '$(cat "$work/err")'"
printf 'x' >"$work/x"
timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy "$veltra" \
  --clock 12:00:00.50 <"$work/x" >"$work/out" 2>"$work/err"
[ -s "$work/err" ] && fail "input with a key in a window: said '$(cat "$work/err")'"

if [ "$fails" -gt 0 ]; then
  echo "$fails failure(s)"
  exit 1
fi
echo "pass"
