#!/usr/bin/env bash
# The Wayland stage of ./test.sh: Veltra under a real compositor, Debian's sway run headless
# (software rendering, no input devices), with Xwayland running.
#   tests/wayland/sway_stage.sh [BUILD_DIR]
# - the window is a native xdg_shell window, not an Xwayland one, and shows the headless
#   program's pictures pixel for pixel (on a scaled output too, in whole device pixels); keys
#   typed through a virtual keyboard with an ordinary keymap reach it: "?", Escape, Pause,
#   Ctrl+Break;
# - --wallpaper and --saver show the same pictures on two outputs of different sizes and
#   scales, and end as they should: signals, the output's going away, a key, a click, pointer
#   motion (and not a nudge); they refuse a compositor without the layer shell and an unknown
#   output.
# Pictures: a screenshot of an output (grim) is one complete frame, compared with the headless
# program's screenshots of frames 1 to $frames of the same clock (tools/output_picture_check).
# sway refuses to run as root: as root, sway and every client run as the user nobody.
# Without sway or grim the stage is skipped with one line.
set -u
cd "$(dirname "$0")/../.."
build=$(cd "${1:-build}" && pwd)
for tool in sway swaymsg grim; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "skip: the Wayland stage needs sway and grim (tools/install-deps.sh --test)"; exit 0; }
done
for tool in veltra output_picture_check virtual_input bare_compositor; do
  [ -x "$build/$tool" ] ||
    { echo "skip: $build/$tool was not built (libwayland, libxkbcommon missing?)"; exit 0; }
done

frames=300  # the headless frames that a screenshot may show (10 s at 30 a second)
clock=12:00:00.50
passed=0 failed=0
work=$(mktemp -d /tmp/veltra-wayland.XXXXXX)
chmod 755 "$work"
mkdir -p "$work/bin/libexec/veltra" "$work/run" "$work/shots" "$work/expected" "$work/keys"
chmod 700 "$work/run"
# The programs where the user can reach them, whatever the checkout's folder allows.
cp "$build/veltra" "$build/virtual_input" "$build/bare_compositor" "$work/bin/"
cp "$build/libexec/veltra/veltra" "$work/bin/libexec/veltra/"
if [ "$(id -u)" -eq 0 ]; then
  user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chown 65534:65534 "$work/run" "$work/shots"
else
  user=()
fi
sway_pid= input_pid= program_pid=
cleanup() {
  exec {input_in}>&- 2>/dev/null
  for pid in $program_pid $input_pid $sway_pid; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ok() { passed=$((passed + 1)); echo "ok: $1"; }
bad() { failed=$((failed + 1)); echo "FAIL: $1"; }

# as_user CMD...: CMD as the session's user, in the session's environment only (SIGINT not
# ignored, as a shell's background job has it). in_background CMD...: the same in the
# background, $! being CMD's own process.
session_env() {
  session=(PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/run"
           WAYLAND_DISPLAY="${wayland:-}" SWAYSOCK="${swaysock:-}")
  [ -n "${xdisplay:-}" ] && session+=(DISPLAY="$xdisplay")
  # A sanitized build's settings (tests/lsan.supp must be readable where they name it).
  local name
  for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    [ -n "${!name:-}" ] && session+=("$name=${!name}")
  done
  return 0
}
as_user() {
  session_env
  "${user[@]}" env -i --default-signal=INT "${session[@]}" "$@"
}
in_background() {
  # Standard input as given: a background job's would be /dev/null.
  (session_env; exec "${user[@]}" env -i --default-signal=INT "${session[@]}" "$@") <&0 &
}

# until_true TRIES CMD...: CMD again every 0.1 s until it succeeds, at most TRIES times.
until_true() {
  local tries=$1
  shift
  for ((i = 0; i < tries; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# --- The compositor ----------------------------------------------------------------------------
cat >"$work/sway.config" <<EOF
xwayland enable
default_border none
seat seat0 hide_cursor 100
output HEADLESS-1 mode 1920x1080 position 0 0
exec echo "\$DISPLAY" >$work/shots/display
EOF
"${user[@]}" env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/run" \
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
sway_pid=$!
find_sockets() {
  wayland=$(cd "$work/run" && ls wayland-? 2>/dev/null | head -1)
  swaysock=$(ls "$work"/run/sway-ipc.*.sock 2>/dev/null | head -1)
  [ -n "$wayland" ] && [ -n "$swaysock" ] && as_user swaymsg -t get_version >/dev/null 2>&1 &&
    [ -s "$work/shots/display" ]
}
if ! until_true 100 find_sockets; then
  echo "FAIL: sway did not start: $(tail -3 "$work/sway.log")"
  exit 1
fi
xdisplay=$(cat "$work/shots/display")

# The keyboard and the mouse, plugged in before any client starts.
mkfifo "$work/keys/in" "$work/keys/out"
chmod 666 "$work/keys/in" "$work/keys/out"
# Both ends open read-write here, so that no open waits for the other side.
exec {input_in}<>"$work/keys/in" {input_out}<>"$work/keys/out"
in_background "$work/bin/virtual_input" <"$work/keys/in" >"$work/keys/out"
input_pid=$!
# input WORD...: typed, moved or clicked; returns once the compositor has it all.
input() {
  local answer=
  echo "$*" >&"$input_in"
  read -r -t 10 -u "$input_out" answer
  [ "$answer" = done ]
}
input || { echo "FAIL: no virtual keyboard and pointer"; exit 1; }

# --- The expected pictures ---------------------------------------------------------------------
# expected/plain/N.png: frame N of the headless program; expected/credit/N.png: the same with
# "?" typed after it, the credit line drawn on the picture as the window's console does.
mkdir -p "$work/expected/plain" "$work/expected/credit"
for ((n = 1; n <= frames; n++)); do
  "$build/veltra" --headless --clock $clock --frames $n \
    --screenshot "$work/expected/plain/$n.png" </dev/null >/dev/null 2>&1
  "$build/veltra" --headless --console --clock $clock --frames $n --keys '?' \
    --screenshot "$work/expected/credit/$n.png" </dev/null >/dev/null 2>&1
done
plain=() credit=()
for ((n = 1; n <= frames; n++)); do
  plain+=("$work/expected/plain/$n.png")
  credit+=("$work/expected/credit/$n.png")
done

# shot NAME OUTPUT: grim's picture of the output in shots/NAME.ppm (device pixels).
shot() { as_user grim -t ppm -o "$2" "$work/shots/$1.ppm" 2>/dev/null; }

# shows NAME OUTPUT X Y W H SET: the output's picture, in that rectangle, is one of the frames of
# SET (plain or credit); tried for at most 5 s (the first frames may not be there yet), or
# $tries times.
shows() {
  local name=$1 output=$2 x=$3 y=$4 w=$5 h=$6 set=$7
  local -n pictures=$set
  for ((try = 0; try < ${tries:-50}; try++)); do
    if shot "$name" "$output" &&
       "$build/output_picture_check" "$work/shots/$name.ppm" "$x" "$y" "$w" "$h" \
         "${pictures[@]}" >"$work/match" 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  echo "   $(cat "$work/match")"
  return 1
}

# start ARGS...: Veltra as the user, standard input from /dev/null.
start() {
  in_background "$work/bin/veltra" --clock $clock "$@" </dev/null >"$work/out" 2>"$work/err"
  program_pid=$!
}

# ended: the program has ended within 10 s; status in $status.
ended() {
  until_true 100 eval '! kill -0 $program_pid 2>/dev/null' || return 1
  wait "$program_pid"
  status=$?
  program_pid=
}

# answers_prompt KEY: types KEY each second until the program has ended, for at most 30 s (the
# exit prompt discards the keys typed in its first moments); status in $status.
answers_prompt() {
  local try
  for ((try = 0; try < 30; try++)); do
    input "$1"
    if until_true 10 eval '! kill -0 $program_pid 2>/dev/null'; then
      ended
      return
    fi
  done
  return 1
}

# ends_quietly WHAT: the program ends with status 0 and says nothing.
ends_quietly() {
  if ! ended; then
    bad "$1: still running"
    kill "$program_pid"
    wait "$program_pid"
    program_pid=
  elif [ "$status" != 0 ] || [ -s "$work/err" ] || [ -s "$work/out" ]; then
    bad "$1: status $status, said: $(head -c 200 "$work/err" "$work/out")"
  else
    ok "$1"
  fi
}

# window_rect: the Veltra window's shell and content rectangle ("xdg_shell X Y W H").
window_rect() {
  as_user swaymsg -t get_tree | tr -d '\n ' |
    grep -o '"rect":{[^}]*}[^{]*{[^}]*}[^{]*{[^}]*}[^{]*{[^}]*},"name":"Veltra[^"]*"[^}]*"shell":"[a-z_]*"' |
    sed -E 's/"rect":\{"x":([0-9]+),"y":([0-9]+),"width":([0-9]+),"height":([0-9]+)\}.*"shell":"([a-z_]+)"/\5 \1 \2 \3 \4/'
}
has_window() { rect=$(window_rect) && [ -n "$rect" ]; }

# --- The window --------------------------------------------------------------------------------
# Its pictures and keys: "?" shows the credit line and waits; Escape then ends the program.
start --console --fps 30
if ! until_true 100 has_window; then
  bad "window: none appeared: $(head -3 "$work/err")"
else
  read -r shell x y w h <<<"$rect"
  [ "$shell" = xdg_shell ] && ok "window: a native xdg_shell window beside Xwayland ($xdisplay)" ||
    bad "window: its shell is $shell with Xwayland running"
  input shift+slash
  shows window HEADLESS-1 "$x" "$y" "$w" "$h" credit &&
    ok "window: \"?\" shows the credit line on the headless picture, pixel for pixel" ||
    bad "window: not the headless picture with the credit line"
  input esc
  ends_quietly "window: a key after the credit line ends the program"
fi

# Escape alone; Pause holds the picture until a key; Ctrl+Break reports and waits for a key.
# Alt+Enter is the window's own key: full screen and back, the program going on; then Escape.
fullscreen_is() {
  as_user swaymsg -t get_tree | tr -d '\n ' | grep -q "\"name\":\"Veltra[^\"]*\"[^}]*\"fullscreen_mode\":$1"
}
start --console --fps 30
if until_true 100 has_window; then
  input alt+return
  if until_true 50 fullscreen_is 1 && input alt+return && until_true 50 fullscreen_is 0 &&
     kill -0 "$program_pid"; then
    ok "window: Alt+Enter toggles full screen, and the program goes on"
  else
    bad "window: Alt+Enter did not toggle full screen and back"
  fi
  input esc
fi
ends_quietly "window: Escape ends the program"

start --console --fps 30
if until_true 100 has_window && shows a HEADLESS-1 0 0 1920 1080 plain; then
  input pause
  # Held: two shots a frame's time (1/30 s) and more apart are the same.
  held() { shot p1 HEADLESS-1 && sleep 0.1 && shot p2 HEADLESS-1 && cmp -s "$work/shots/p1.ppm" "$work/shots/p2.ppm"; }
  moving() { shot p3 HEADLESS-1 && ! cmp -s "$work/shots/p2.ppm" "$work/shots/p3.ppm"; }
  if until_true 30 held; then
    input space  # a key while paused only resumes
    until_true 30 moving && ok "window: Pause holds the animation, a key resumes it" ||
      bad "window: a key did not resume the animation after Pause"
  else
    bad "window: Pause did not hold the animation"
  fi
fi
input esc
ends_quietly "window: Escape after a pause ends the program"

start --console --fps 30
until_true 100 has_window && shows b HEADLESS-1 0 0 1920 1080 plain && input ctrl+pause
until_true 100 grep -q 'Hit any key' "$work/out"
if answers_prompt q && [ "$status" = 0 ] &&
   [ "$(cat "$work/out")" = $'*Break*\r\nHit any key to return to system\r' ]; then
  ok "window: Ctrl+Break reports the break and waits for a key"
else
  bad "window: Ctrl+Break: status ${status:-none}, wrote $(od -c "$work/out" | head -3)"
fi

# A scaled output: the window's picture in whole device pixels.
as_user swaymsg output HEADLESS-1 scale 2 >/dev/null
start --console --fps 30
if until_true 100 has_window; then
  read -r shell x y w h <<<"$rect"
  input shift+slash
  shows scaled HEADLESS-1 $((x * 2)) $((y * 2)) $((w * 2)) $((h * 2)) credit &&
    ok "window: on an output of scale 2, the picture in whole device pixels" ||
    bad "window: on an output of scale 2, not the headless picture"
  input esc
  ended
fi
as_user swaymsg output HEADLESS-1 scale 1 >/dev/null

# --- The layers on two outputs -----------------------------------------------------------------
# HEADLESS-1: 1920x1080 at scale 1 (the picture at twice its size); HEADLESS-2: 1600x1200 at
# scale 2, 800x600 of the surface's units (twice its size in device pixels, not once).
as_user swaymsg create_output >/dev/null
as_user swaymsg output HEADLESS-2 mode 1600x1200 scale 2 position 1920 0 >/dev/null

both_show() {
  shows "$1-1" HEADLESS-1 0 0 1920 1080 plain && shows "$1-2" HEADLESS-2 0 0 1600 1200 plain
}

start --wallpaper --fps 30
both_show wallpaper && ok "--wallpaper: the headless pictures on both outputs" ||
  bad "--wallpaper: not the headless pictures on both outputs"
kill -TERM "$program_pid"
ends_quietly "--wallpaper: SIGTERM ends it"
for signal in HUP INT; do
  start --wallpaper
  shows "$signal" HEADLESS-1 0 0 1920 1080 plain && kill -"$signal" "$program_pid"
  ends_quietly "--wallpaper: SIG$signal ends it"
done

start --wallpaper --output HEADLESS-2 --fps 30
if shows only-2 HEADLESS-2 0 0 1600 1200 plain && ! tries=1 shows only-1 HEADLESS-1 0 0 1920 1080 plain >/dev/null; then
  ok "--wallpaper --output HEADLESS-2: that output only"
else
  bad "--wallpaper --output HEADLESS-2: not on that output only"
fi
# sway 1.7 keeps a disabled output for its clients and only stops asking for frames: the
# background waits, and goes on when the output is back.
as_user swaymsg output HEADLESS-2 disable >/dev/null
as_user swaymsg output HEADLESS-2 enable >/dev/null
shows back HEADLESS-2 0 0 1600 1200 plain && kill -0 "$program_pid" &&
  ok "--wallpaper: an output disabled and enabled again shows it again" ||
  bad "--wallpaper: an output disabled and enabled again does not show it"
kill -TERM "$program_pid"
ended

start --saver --fps 30
both_show saver && ok "--saver: the headless pictures on both outputs" ||
  bad "--saver: not the headless pictures on both outputs"
input q
ends_quietly "--saver: a key ends it"

start --saver
if shows nudge HEADLESS-1 0 0 1920 1080 plain; then
  input move:3,2
  cp "$work/shots/nudge.ppm" "$work/shots/before.ppm"
  # Still drawing after the nudge: a later frame than the one before it.
  until_true 50 eval 'shot after HEADLESS-1 && ! cmp -s "$work/shots/before.ppm" "$work/shots/after.ppm"'
  kill -0 "$program_pid" 2>/dev/null && ok "--saver: a nudge of the pointer does not end it" ||
    bad "--saver: a nudge of the pointer ended it"
fi
input move:40,0
ends_quietly "--saver: pointer motion ends it"

start --saver
shows click HEADLESS-1 0 0 1920 1080 plain && input click
ends_quietly "--saver: a click ends it"

# --- Refusals ----------------------------------------------------------------------------------
# refused WHAT PATTERN: status 2 and one line on standard error that matches.
refused() {
  if ended && [ "$status" = 2 ] && [ "$(wc -l <"$work/err")" = 1 ] && grep -q "$2" "$work/err" &&
     [ ! -s "$work/out" ]; then
    ok "$1"
  else
    bad "$1: status ${status:-none}, said: $(head -c 300 "$work/err")"
  fi
}
start --saver --output NOPE
refused "--saver --output NOPE: refused, naming the outputs" "HEADLESS-1, HEADLESS-2"

in_background "$work/bin/bare_compositor" bare-0 >"$work/bare" 2>&1
bare_pid=$!
if until_true 50 grep -q ready "$work/bare"; then
  (wayland=bare-0 start --wallpaper; wait "$program_pid"; echo $? >"$work/bare-status")
  status=$(cat "$work/bare-status")
  [ "$status" = 2 ] && [ "$(wc -l <"$work/err")" = 1 ] && grep -q "no layer shell" "$work/err" &&
    ok "--wallpaper without a layer shell: one line and status 2" ||
    bad "--wallpaper without a layer shell: status $status, said: $(head -c 300 "$work/err")"
else
  bad "bare_compositor did not start: $(cat "$work/bare")"
fi
kill "$bare_pid"
wait "$bare_pid" 2>/dev/null

# The compositor going away (its connection lost) ends the background in order.
start --wallpaper --fps 30
if shows last HEADLESS-1 0 0 1920 1080 plain; then
  kill -TERM "$sway_pid"
  wait "$sway_pid" 2>/dev/null
  sway_pid=
  if ended && [ "$status" = 0 ] && [ "$(cat "$work/err")" = "veltra: the Wayland compositor went away" ]; then
    ok "--wallpaper: the compositor's going away ends it, in one line"
  else
    bad "--wallpaper: the compositor's going away: status ${status:-none}, said: $(head -c 200 "$work/err")"
  fi
fi

echo "Wayland stage: $passed passed, $failed failed"
[ "$failed" = 0 ]
