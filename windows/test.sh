#!/usr/bin/env bash
# The Windows edition's stage of ./test.sh: builds it (windows/build.sh) and runs veltra.exe and
# veltra.scr under Wine, as root, inside a virtual X server, against the native build:
#   - headless screenshots and recordings, and the standard output, byte for byte the native
#     build's, for several clocks under both numeric engines (NO87= from the environment);
#   - the standard output of a credit run and of an error report, and the exit statuses;
#   - capture files: an existing file replaced, the NUL device, a folder refused;
#   - the keys of a console (a pseudo-terminal), the window's picture and its keys under Xvfb;
#   - the screen saver: /s covers the screen with the picture and ends on a key and on mouse
#     motion (not on a twitch), /p draws into a window that tools/preview_host.cpp makes and ends
#     when it goes, /c keeps its choice in the registry, and the refusals;
#   - frames per second headless under Wine against native, measured in one run.
# Skipped with one line (status 77) where Wine or mingw-w64 is missing.
#   windows/test.sh [NATIVE_VELTRA]      (default build/veltra)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=${1:-$root/build/veltra}
wine=/usr/lib/wine/wine64
if [ ! -x "$wine" ] || ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "windows: skipped, wine64 or mingw-w64 is missing (tools/install-deps.sh --test)"
  exit 77
fi
for tool in xvfb-run xdotool xwd script; do
  command -v "$tool" >/dev/null || { echo "windows: skipped, $tool is missing"; exit 77; }
done
[ -x "$native" ] || { echo "windows/test.sh: no native binary at $native" >&2; exit 1; }
# The tests run in a folder of their own: the native binary by its full name.
native=$(cd "$(dirname "$native")" && pwd)/$(basename "$native")
screen_check=$(dirname "$native")/screen_check
[ -x "$screen_check" ] || { echo "windows/test.sh: no $screen_check" >&2; exit 1; }

# Inside a virtual X server of its own; the picture's whole factor on it is 2. A white root
# shows any pixel that a full-screen window does not cover (white is no colour of the spiral).
if [ -z "${VELTRA_IN_XVFB:-}" ]; then
  "$root/windows/build.sh" || exit 1
  cmake --build "$root/build-windows/program" --target preview_host >/dev/null || exit 1
  unset WAYLAND_DISPLAY
  VELTRA_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x960x24 -wr" bash "$0" "$native"
fi

dist=$root/build-windows/dist
preview_host=$root/build-windows/program/preview_host.exe
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
win_pids=()
cleanup() {
  local pid
  for pid in "${win_pids[@]}"; do kill "$pid" 2>/dev/null; done
  WINEPREFIX=$work/prefix /usr/lib/wine/wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# A job waited for is no longer killed at the exit: its number may be another process's by then.
forget_pid() {
  local pid kept=()
  for pid in "${win_pids[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  win_pids=("${kept[@]}")
}
cd "$work" || exit 1
passes=0 fails=0
pass() { passes=$((passes + 1)); }
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
check() {  # check WHAT COMMAND...: passes when COMMAND succeeds
  local what=$1
  shift
  if "$@"; then pass; else fail "$what"; fi
}
exe() { "$wine" "$dist/veltra.exe" "$@"; }
scr() { "$wine" "$dist/veltra.scr" "$@"; }
# Windows' name of a file here (Wine's drive Z: is the root).
windows_name() { printf 'Z:%s' "${1//\//\\}"; }

# The zip holds both programs, the readme and, once the tree has it, the licence; the programs
# need no DLL but the system's.
listing=$(unzip -Z1 "$dist"/veltra-windows-*.zip 2>/dev/null)
for file in veltra.exe veltra.scr README.txt COPYRIGHT.txt LICENSE.txt; do
  check "the zip lacks $file" grep -q "/$file\$" <<<"$listing"
done
for program in veltra.exe veltra.scr; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$dist/$program" | sed -n 's/.*DLL Name: //p' |
    grep -viE '^(kernel32|user32|gdi32|advapi32|msvcrt|shell32|ole32|oleaut32|imm32|version|winmm|setupapi|cfgmgr32)\.dll$')
  check "$program needs DLLs beside it: $dlls" [ -z "$dlls" ]
done

# The first start of a prefix makes it (several seconds).
exe --version >/dev/null 2>&1

# --- Headless: the same pictures, recordings and output as the native build -------------------
for engine in hardware software; do
  for clock in 00:00:00.00 06:30:15.25 12:00:00.50 23:59:59.99; do
    no87=()
    [ $engine = software ] && no87=(NO87=off)
    name=$engine-${clock//[:.]/}
    args=(--headless --clock "$clock" --frames 300 --keys '?x')
    env "${no87[@]}" "$native" "${args[@]}" --screenshot "n-$name.png" \
      --record "n-$name.gif" </dev/null >"n-$name.out" 2>/dev/null
    env "${no87[@]}" "$wine" "$dist/veltra.exe" "${args[@]}" --screenshot "w-$name.png" \
      --record "w-$name.gif" </dev/null >"w-$name.out" 2>"w-$name.err"
    code=$?
    check "$name: status $code" [ $code = 0 ]
    check "$name: screenshot differs from native" cmp -s "n-$name.png" "w-$name.png"
    check "$name: recording differs from native" cmp -s "n-$name.gif" "w-$name.gif"
    check "$name: output differs from native: $(od -An -c "w-$name.out" | head -2)" \
      cmp -s "n-$name.out" "w-$name.out"
  done
done
# The credit run's output is the credit line; the software engine's starts with the NO87 echo.
check "credit output empty" [ -s w-hardware-12000050.out ]
check "NO87= echo missing" cmp -s <(head -c 5 w-software-12000050.out) <(printf 'off\r\n')

# A window's run paced by the display: the same picture as a headless one.
exe --clock 12:00:00.50 --frames 300 --keys '?x' --screenshot window-frames.png </dev/null \
  >/dev/null 2>&1
check "window's screenshot differs from native headless" \
  cmp -s n-hardware-12000050.png window-frames.png

# An error report: no window can be had without an X server (error 5 before line 3).
env -u DISPLAY "$native" --clock 12:00:00.50 </dev/null >n-report.out 2>/dev/null
env -u DISPLAY "$wine" "$dist/veltra.exe" --clock 12:00:00.50 </dev/null >w-report.out 2>/dev/null
code=$?
check "error report: status $code" [ $code = 0 ]
check "error report differs: $(od -An -c w-report.out | head -3)" cmp -s n-report.out w-report.out

# --version: the native text. --help: the Windows edition's (no X11 or Wayland modes, LPT1,
# README.txt).
"$native" --version >n-option.out 2>/dev/null
exe --version >w-option.out 2>/dev/null
code=$?
check "--version: status $code" [ $code = 0 ]
check "--version: text differs from native" cmp -s n-option.out w-option.out
"$native" --help >n-help.out 2>/dev/null
exe --help >w-help.out 2>/dev/null
code=$?
check "--help: status $code" [ $code = 0 ]
check "--help: not the Windows edition's end: $(tail -1 w-help.out)" \
  [ "$(tail -1 w-help.out)" = "See README.txt beside veltra.exe." ]
lacks() { ! grep -qF -- "$1" "$2"; }
for line in '  --window-id ID' '  --root' '  --wallpaper' '  --output NAME' '/dev/lp0' 'X window'; do
  check "--help on Windows tells '$line'" lacks "$line" w-help.out
done
check "--help on Windows lacks the printer LPT1" grep -qF LPT1 w-help.out
# The options both editions have, up to the saver (which is told as it is on Windows), in the
# same lines.
check "--help on Windows tells the options before --saver otherwise than native" \
  [ -z "$(sed '/^  --saver/,$d' w-help.out | grep -vxFf n-help.out)" ]

# Redirected input is the keyboard, as on the PC: '?' then 'x'.
printf '?x' | exe --headless --clock 12:00:00.50 >w-piped.out 2>/dev/null
printf '?x' | "$native" --headless --clock 12:00:00.50 >n-piped.out 2>/dev/null
check "piped keys: output differs" cmp -s n-piped.out w-piped.out

# --- Options and capture files ---------------------------------------------------------------
refused() {  # refused WHAT ARGS...: status 2 with a line on standard error, nothing on output
  local what=$1
  shift
  exe "$@" </dev/null >refused.out 2>refused.err
  local code=$?
  check "$what: status $code, not 2" [ $code = 2 ]
  check "$what: no message" grep -q '^veltra: ' refused.err
  check "$what: output not empty" [ ! -s refused.out ]
}
refused "unknown option" --bogus
refused "screensaver window on Windows" --window-id 1234
refused "Wayland background on Windows" --wallpaper
refused "unpaced record without frames" --headless --record r.gif
mkdir folder.png
refused "a folder as the screenshot" --headless --frames 2 --screenshot folder.png

echo old >replaced.png
exe --headless --clock 12:00:00.50 --frames 300 --keys '?x' --screenshot replaced.png \
  </dev/null >/dev/null 2>&1
check "existing file not replaced by the screenshot" cmp -s n-hardware-12000050.png replaced.png
check "temporary file left behind" [ -z "$(ls -A | grep '^\.veltra-')" ]
exe --headless --frames 5 --screenshot NUL </dev/null >/dev/null 2>&1
code=$?
check "screenshot to NUL: status $code" [ $code = 0 ]

# --- The keys of a console -------------------------------------------------------------------
# Wine gives a program on a terminal a console; '?' gives the credit line (on standard output,
# which is not the console here), then 'x' ends.
# The keys are typed once the program runs (its console reader starts with it).
running() {  # running PATTERN: a process's command line matches, within 30 s (Wine's
  # processes show the Windows program's own command line)
  local i
  for i in $(seq 300); do
    pgrep -f "$1" >/dev/null && { sleep 1; return 0; }
    sleep 0.1
  done
  return 1
}
(running "^$dist/veltra.exe --headless"; printf '?'; sleep 1; printf 'x'; sleep 5) |
  timeout 60 script -qefc "$wine $dist/veltra.exe --headless --clock 12:00:00.50 \
    >console.out" /dev/null >/dev/null 2>&1
code=$?
check "console keys: status $code" [ $code = 0 ]
check "console keys: not the credit output: $(od -An -c console.out | head -2)" \
  cmp -s n-piped.out console.out

# --- The window under X ----------------------------------------------------------------------
wait_for_window() {  # wait_for_window PATTERN: the X window id of a title, within 30 s
  local i id
  for i in $(seq 300); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
wait_for_no_window() {  # wait_for_no_window PATTERN: no X window of that title, within 30 s.
  # A program's end does not wait for the X server to take its windows away; under load a
  # window of the run before can still be there when the next run of the same title starts,
  # and its keys or events would go to the window that is going.
  local i
  for i in $(seq 300); do
    [ -z "$(xdotool search --name "$1" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}
wait_for_end() {  # wait_for_end PID: sets code to its status, or "hung" after 30 s
  local i
  for i in $(seq 300); do
    if ! kill -0 "$1" 2>/dev/null; then
      wait "$1"
      code=$?
      forget_pid "$1"
      return 0
    fi
    sleep 0.1
  done
  code=hung
  kill "$1" 2>/dev/null
}

# The window takes the keys (standard input is a console); the credit goes to standard output,
# a file here.
# (The terminal's input stays open while the program runs: its end would be the console's.)
timeout 60 script -qefc "$wine $dist/veltra.exe --clock 12:00:00.50 >window.out" /dev/null \
  < <(sleep 60) >/dev/null 2>&1 &
pid=$!
win_pids+=("$pid")
if window=$(wait_for_window "^Veltra - "); then
  shown=
  for i in $(seq 100); do
    xwd -id "$window" -silent >window.xwd 2>/dev/null
    shown=$("$screen_check" shown window.xwd 2>/dev/null)
    [ "$shown" = "0 1 4 9" ] && break
    sleep 0.1
  done
  check "window shows $shown, not the spiral's colours" [ "$shown" = "0 1 4 9" ]
  xdotool windowfocus --sync "$window" key --clearmodifiers question 2>/dev/null
  for i in $(seq 100); do [ -s window.out ] && break; sleep 0.1; done
  xdotool key x 2>/dev/null
  wait_for_end "$pid"
  check "window: status $code after ? and x" [ "$code" = 0 ]
  check "window: not the credit output: $(od -An -c window.out | head -2)" \
    cmp -s n-piped.out window.out
else
  fail "no window appeared"
fi

# Ctrl+C in the console is the console's break event: *Break* and the exit prompt on the
# console, then a key in the window ends (status 0).
# Wine leaves a terminal's line discipline on while the program reads no console input, so
# Ctrl+C reaches it as SIGINT, which Wine turns into the console's event. The shell that script
# starts to report the status is in the terminal's foreground group too and gets the same
# SIGINT: its own default is to die of it (dash does; bash waits to see whether its child died
# of it), and script takes the shell from $SHELL, so the shell is named and told to go on.
# Under load Wine can hang on that signal (every thread waiting on the Wine server, signals
# blocked: seen in about one run of ten with four runs at once on two cores). Windows delivers
# the event through the console and has no such signal, so a run that shows no prompt within
# 20 s of the key is ended and run again, at most 3 times; the step log says so.
# The prompt discards the keys typed in its first moments, so its key is typed again each
# second until the program has ended (the "status" line), for at most 30 s; the console's input
# stays open until then. What was typed when goes to steps.log, for a failure's message, with
# the windows still there if the run did not end.
check "window: still there after its end" wait_for_no_window "^Veltra - "
ended_in_log() { grep -q 'status [0-9]' break.log 2>/dev/null; }
prompted() { grep -q 'return to system' break.log 2>/dev/null; }
ended_by_test="this run ended by the test"
ctrl_c_run() {
  local started=$SECONDS
  (wait_for_window "^Veltra - " >/dev/null && echo "window at $((SECONDS - started)) s" >&2
   printf '\003'
   echo "Ctrl+C at $((SECONDS - started)) s" >&2
   for j in $(seq 200); do prompted && break; sleep 0.1; done
   if ! prompted; then
     echo "no prompt at $((SECONDS - started)) s; $ended_by_test" >&2
     pkill -KILL -f "^$dist/veltra.exe --clock" 2>/dev/null
     exit
   fi
   for i in $(seq 30); do
     ended_in_log && break
     xdotool search --name "^Veltra - " windowfocus --sync key space 2>/dev/null
     echo "space at $((SECONDS - started)) s (xdotool: $?)" >&2
     for j in $(seq 10); do ended_in_log && break; sleep 0.1; done
   done
   if ! ended_in_log; then
     echo "no end: windows $(xdotool search --name "^Veltra - " 2>/dev/null | tr '\n' ' ')at" \
       "$((SECONDS - started)) s" >&2
     pkill -KILL -f "^$dist/veltra.exe --clock" 2>/dev/null
   fi) 2>>steps.log |
    SHELL=/bin/sh timeout 120 script -qefc \
      "trap : INT; $wine $dist/veltra.exe --clock 12:00:00.50; echo status \$?" \
      break.log >/dev/null 2>&1
}
: >steps.log
for attempt in 1 2 3; do
  echo "run $attempt:" >>steps.log
  ctrl_c_run
  grep -q "$ended_by_test" steps.log || break
  sed -i "s/$ended_by_test/run ended by the test/" steps.log
  wait_for_no_window "^Veltra - "
done
said="$(sed 1d break.log | od -An -c | head -4) after $(tr '\n' ';' <steps.log)"
check "Ctrl+C: no *Break* in: $said" grep -q '\*Break\*' break.log
check "Ctrl+C: no exit prompt in: $said" grep -q 'Hit any key to return to system' break.log
check "Ctrl+C: not status 0 after the prompt's key in: $said" grep -q 'status 0' break.log

# --- The screen saver ------------------------------------------------------------------------
saver() {  # saver END ARGS...: /s in the background, ended by END (a function)
  local end=$1
  shift
  check "$end: the saver before is still there" wait_for_no_window "^Veltra\$"
  scr "$@" >/dev/null 2>&1 &
  local pid=$!
  win_pids+=("$pid")
  if ! wait_for_window "^Veltra\$" >/dev/null; then
    fail "$end: no saver window"
    return
  fi
  "$end" "$pid"
  wait_for_end "$pid"
  check "$end: status $code" [ "$code" = 0 ]
}
covers_screen() {
  local shown i
  for i in $(seq 100); do
    xwd -root -silent >root.xwd
    shown=$("$screen_check" shown root.xwd 2>/dev/null)
    [ "$shown" = "0 1 4 9" ] && break
    sleep 0.1
  done
  check "/s: the screen shows $shown, not the spiral on black over all of it" \
    [ "$shown" = "0 1 4 9" ]
}
key_ends() {
  covers_screen
  xdotool key space
}
motion_ends() {
  local X Y
  eval "$(xdotool getmouselocation --shell)"
  # A twitch of a few pixels does not end it: it still runs once a key would have ended it.
  xdotool mousemove $((X + 2)) $((Y + 2))
  sleep 2
  check "/s: ended by a twitch of the mouse" kill -0 "$1"
  xdotool mousemove $((X + 60)) $((Y + 40))
}
saver key_ends /s
saver motion_ends /S

# preview_host reads the screen: the full-screen window above, gone first.
check "/s: the saver's window still there after its end" wait_for_no_window "^Veltra\$"
for format in '/p %llu' '/P:%llu'; do
  "$wine" "$preview_host" "$(windows_name "$dist/veltra.scr")" "$format" >preview.out 2>&1
  code=$?
  check "preview $format: status $code ($(tr '\n' ' ' <preview.out))" [ $code = 0 ]
done

# The settings: Down selects the next rate after the default (60), Enter keeps it; Escape
# keeps nothing.
settings() {  # settings KEY ARGS...
  local key=$1
  shift
  check "settings $*: the dialog before is still there" \
    wait_for_no_window "^Veltra screen saver\$"
  scr "$@" >/dev/null 2>&1 &
  local pid=$!
  win_pids+=("$pid")
  local window
  if ! window=$(wait_for_window "^Veltra screen saver\$"); then
    fail "settings $*: no dialog"
    return
  fi
  xdotool windowfocus --sync "$window" 2>/dev/null
  sleep 0.5
  xdotool key $key
  wait_for_end "$pid"
  check "settings $*: status $code" [ "$code" = 0 ]
}
kept() {
  "$wine" reg query 'HKCU\Software\Veltra' /v ScreenSaverFramesPerSecond 2>/dev/null |
    tr -d '\r' | awk '/ScreenSaverFramesPerSecond/ { print $3 }'
}
settings "Down Return" /c
check "settings: 120 not kept ($(kept))" [ "$(kept)" = 0x78 ]
settings Escape
check "settings: Escape changed the choice ($(kept))" [ "$(kept)" = 0x78 ]
settings "Up Return" /C:0x10
check "settings: 60 not kept ($(kept))" [ "$(kept)" = 0x3c ]

saver_refused() {  # saver_refused ARGS...: status 2 and one line
  scr "$@" >refused.out 2>refused.err
  local code=$?
  check "scr $*: status $code, not 2" [ $code = 2 ]
  check "scr $*: no message" grep -q '^veltra: ' refused.err
}
saver_refused /x
saver_refused /p
saver_refused /p abc
saver_refused /p 0
saver_refused /p 123456789
saver_refused /s extra
saver_refused /s:5
saver_refused s

# --- Frames per second headless, Wine against native, in one run -----------------------------
fps() {  # fps COMMAND...: frames per second of a headless run of 30000 frames
  local start end
  start=$(date +%s%N)
  "$@" --headless --clock 12:00:00.50 --frames 30000 </dev/null >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(( 30000 * 1000000000 / (end - start) ))
}
native_fps=$(fps "$native")
wine_fps=$(fps "$wine" "$dist/veltra.exe")
native_soft=$(fps env NO87= "$native")
wine_soft=$(fps env NO87= "$wine" "$dist/veltra.exe")
echo "frames per second headless, native / Wine: hardware engine $native_fps / $wine_fps" \
  "($(awk "BEGIN { printf \"%.2f\", $wine_fps / $native_fps }")), software engine" \
  "$native_soft / $wine_soft ($(awk "BEGIN { printf \"%.2f\", $wine_soft / $native_soft }"))"

echo "windows: $passes passed, $fails failed"
[ $fails = 0 ]
