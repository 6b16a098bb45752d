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
  window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Veltra$' | head -1)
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

# --- Ctrl+Break in the window ----------------------------------------------------------------
start "$work/log" || exit 1
xdotool key ctrl+Pause
sleep 1
kill -0 "$program_pid" 2>/dev/null || fail "the prompt did not wait for a key"
xwd -id "$window" -silent >"$work/prompt.xwd" || fail "no picture of the window"
if [ -s "$work/prompt.xwd" ]; then
  got=$(white_cells "$work/prompt.xwd" 1 10)
  [ "$got" = "$(shape '*Break*   ')" ] || fail "row 1 shows $got"
  prompt='Hit any key to return to system'
  got=$(white_cells "$work/prompt.xwd" 2 $((${#prompt} + 2)))
  [ "$got" = "$(shape "$prompt  ")" ] || fail "row 2 shows $got"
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
# printed and echoed, and a last key answers the credit line's key wait. The pauses between the
# keys let a line check take each request; none of it depends on where a frame stands.
credit='Sia programa parase Zubreviontakis'
echo_then_credit() {
  sleep 0.5
  xdotool key ctrl+Num_Lock
  sleep 0.5
  xdotool key ctrl+Print
  sleep 0.5
  xdotool key question
  sleep 0.5
  xdotool key space
}
: >"$work/printer"
start "$work/log" VELTRA_PRINTER="$work/printer" || exit 1
echo_then_credit
finish
[ "$code" = 0 ] || fail "printer echo: status $code"
printf '%s\r\n' "$credit" | cmp -s - "$work/printer" ||
  fail "the printer got $(od -An -c "$work/printer" | head -3)"

# A full printer: the report and the exit prompt, which the last key answers.
start "$work/log" VELTRA_PRINTER=/dev/full || exit 1
echo_then_credit
finish
[ "$code" = 0 ] || fail "full printer: status $code"
printf '\r\nOut of paper in line 5 of module VELTRA   at address 1000:0030\r\n\r\n%s\r\n' \
  'Hit any key to return to system' >"$work/expected"
perl -pe 's/\r\r\n/\r\n/g' "$work/log" | cmp -s - "$work/expected" ||
  fail "full printer wrote $(od -An -c "$work/log" | head -6)"

conclude window_break
