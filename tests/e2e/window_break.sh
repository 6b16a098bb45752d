#!/usr/bin/env bash
# In a real window (Xvfb, keys from xdotool), with standard output a terminal (script):
# Ctrl+Break ends with "*Break*" and the exit prompt drawn on the graphics screen, and the key
# given to the prompt ends the program with status 0. Ctrl+PrtSc turns on the printer echo: the
# credit line goes to the printer (VELTRA_PRINTER), and a full printer is "Out of paper".
set -u
veltra=$1
window_tools=script
source "$(dirname "$0")/window_common.bash"

# script(1) passes the end of its input on to the terminal as a key: keep it open and silent.
mkfifo "$work/silence"
exec 5<>"$work/silence"

# start LOG [ENV...] [-- ARGS...]: the program in a window, its standard output the terminal of
# script.
start() {
  local log=$1 environment=() arguments=
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do environment+=("$1"); shift; done
  [ "${1:-}" = -- ] && shift
  [ $# -gt 0 ] && arguments=$(printf " %q" "$@")
  rm -f "$work/pid"
  env "${environment[@]}" script -qec \
    "echo \$\$ >'$work/pid'; exec '$veltra' --scale 1 --clock 12:00:00.00$arguments" \
    /dev/null <"$work/silence" >"$log" 5>&- &
  script_pid=$!
  for _ in $(seq 100); do [ -s "$work/pid" ] && break; sleep 0.1; done
  program_pid=$(cat "$work/pid")
  window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Veltra( |$)' | head -1)
  [ -n "$window" ] || { fail "no window"; return 1; }
  xdotool windowfocus --sync "$window"
  sleep 0.5
}

finish() {  # sets code to the status of the program (through script -e)
  local hung=
  for _ in $(seq 100); do kill -0 "$script_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$script_pid" 2>/dev/null; then
    hung=1
    kill -KILL "$program_pid" 2>/dev/null
  fi
  wait "$script_pid"
  code=$?
  [ -n "$hung" ] && code=hung
  program_pid=
}

# The number of white pixels (colour 15, the text colour) in each 8x16 cell of a text row, from
# an XWD picture of the window (32 bits a pixel, least significant byte first).
white_cells() {  # FILE ROW CELLS
  local file=$1 row=$2 cells=$3 header size ncolours bpl offset y
  header() { od -An -tu1 -j $(($1 * 4)) -N4 "$file" | awk '{print $1*16777216+$2*65536+$3*256+$4}'; }
  size=$(header 0)
  bpl=$(header 12)
  ncolours=$(header 19)
  offset=$((size + ncolours * 12))
  for y in $(seq $(((row - 1) * 16)) $((row * 16 - 1))); do
    od -An -tu1 -v -j $((offset + y * bpl)) -N $((cells * 8 * 4)) "$file"
  done | tr -s ' \n' '\n\n' | grep -v '^$' | awk -v cells="$cells" '
    { b[NR % 4] = $1; if (NR % 4 == 0) { px = NR / 4 - 1;
        if (b[1] == 255 && b[2] == 255 && b[3] == 255) n[int((px % (cells * 8)) / 8)]++ } }
    END { for (c = 0; c < cells; c++) printf "%s", (n[c] > 0 ? "#" : "."); print "" }'
}

# The text drawn, as the cells a glyph covers (#) and the blank ones (.).
shape() { printf '%s' "$1" | sed 's/[^ ]/#/g; s/ /./g'; }

# shows_prompt: the window shows "*Break*" and the exit prompt on its first two text rows.
prompt='Hit any key to return to system'
shows_prompt() {
  xwd -id "$window" -silent >"$work/prompt.xwd" 2>/dev/null && [ -s "$work/prompt.xwd" ] &&
    [ "$(white_cells "$work/prompt.xwd" 1 10)" = "$(shape '*Break*   ')" ] &&
    [ "$(white_cells "$work/prompt.xwd" 2 $((${#prompt} + 2)))" = "$(shape "$prompt  ")" ]
}

# --- Ctrl+Break in the window ----------------------------------------------------------------
start "$work/log" || exit 1
xdotool key ctrl+Pause
# The window shows the prompt once the keys typed before it are discarded: the next one answers.
if wait_until 30 shows_prompt; then
  kill -0 "$program_pid" 2>/dev/null || fail "the prompt did not wait for a key"
else
  fail "the window does not show the prompt: rows $(white_cells "$work/prompt.xwd" 1 10) and" \
    "$(white_cells "$work/prompt.xwd" 2 $((${#prompt} + 2)))"
fi
xdotool key space
finish
[ "$code" = 0 ] || fail "break in the window: status $code"
printf '*Break*\r\nHit any key to return to system\r\n' >"$work/expected"
perl -pe 's/\r\r\n/\r\n/g' "$work/log" | cmp -s - "$work/expected" ||
  fail "break in the window wrote $(od -An -c "$work/log" | head -4)"

# --- The printer echo ------------------------------------------------------------------------
# Ctrl+PrtSc also reaches the keyboard buffer, as the extended key 72h, which would end the
# program at the next poll; during a pause it resumes instead and is swallowed. So: pause, then
# Ctrl+PrtSc (the echo is turned on and the program resumes), then "?": the credit line is
# printed and echoed, and a last key answers the credit line's key wait. Each key waits until
# the one before has taken effect; none of it depends on where a frame stands.
credit='Sia programa parase Zubreviontakis'
# paused: the window has shown the same picture for a second (looked at every quarter of a
# second; a running program changes it with every frame); gives up after 20 s.
paused() {
  local i still=0
  xwd -id "$window" -silent >"$work/last.xwd" 2>/dev/null
  for i in $(seq 80); do
    sleep 0.25
    xwd -id "$window" -silent >"$work/now.xwd" 2>/dev/null || return 1
    if cmp -s "$work/now.xwd" "$work/last.xwd"; then still=$((still + 1)); else still=0; fi
    [ $still -ge 4 ] && return 0
    mv "$work/now.xwd" "$work/last.xwd"
  done
  return 1
}
# running: the window's picture changes again (after paused); gives up after 20 s.
running() {
  local i
  for i in $(seq 200); do
    xwd -id "$window" -silent >"$work/now.xwd" 2>/dev/null || return 1
    cmp -s "$work/now.xwd" "$work/last.xwd" || return 0
    sleep 0.1
  done
  return 1
}
# echo_then_credit WAIT...: the keys; WAIT (a command) tells when the credit line (or the
# report) is out. A key while paused only resumes: "?" waits until the program runs again. The
# last key is typed again until the program ends: an exit prompt discards the keys typed in its
# first moments.
echo_then_credit() {
  local i
  xdotool key ctrl+Num_Lock
  paused || fail "Ctrl+NumLock did not pause the program"
  xdotool key ctrl+Print
  running || fail "Ctrl+PrtSc did not resume the program"
  xdotool key question
  wait_until 30 "$@" || fail "no credit line after Ctrl+PrtSc and ?"
  for i in $(seq 30); do
    xdotool key space
    wait_until 1 ended "$program_pid" && break
  done
}
: >"$work/printer"
start "$work/log" VELTRA_PRINTER="$work/printer" || exit 1
echo_then_credit test -s "$work/printer"
finish
[ "$code" = 0 ] || fail "printer echo: status $code"
printf '%s\r\n' "$credit" | cmp -s - "$work/printer" ||
  fail "the printer got $(od -An -c "$work/printer" | head -3)"

# A full printer: the report and the exit prompt, which the last key answers.
start "$work/log" VELTRA_PRINTER=/dev/full || exit 1
echo_then_credit grep -q 'Hit any key' "$work/log"
finish
[ "$code" = 0 ] || fail "full printer: status $code"
printf '\r\nOut of paper in line 5 of module VELTRA   at address 1000:0030\r\n\r\n%s\r\n' \
  'Hit any key to return to system' >"$work/expected"
perl -pe 's/\r\r\n/\r\n/g' "$work/log" | cmp -s - "$work/expected" ||
  fail "full printer wrote $(od -An -c "$work/log" | head -6)"

conclude window_break
