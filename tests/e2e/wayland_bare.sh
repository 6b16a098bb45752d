#!/usr/bin/env bash
# --wallpaper and --saver under a compositor of the test's own (tools/bare_compositor): they
# refuse, in one line and with status 2 before anything is drawn, a compositor without the layer
# shell (as GNOME's is), a desktop that is not Wayland, and an --output without either mode; and
# they end in order, status 0 and nothing said, when their output goes away or the compositor
# closes their surface, which a headless sway 1.7 cannot be made to do. (Their pictures and
# other ends under a real compositor: tests/wayland/sway_stage.sh, a stage of ./test.sh.)
set -u
veltra=$1
source "$(dirname "$0")/common.bash"
bare=$(dirname "$veltra")/bare_compositor
# Built only beside a binary with the layers' display.
[ -x "$bare" ] || { echo "skip: bare_compositor was not built (no libwayland)"; exit 77; }

mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run
: >"$work/bare"
"$bare" bare-0 >"$work/bare" 2>&1 &
bare_pid=$!
at_exit 'kill "$bare_pid" 2>/dev/null; wait "$bare_pid" 2>/dev/null'
wait_until 10 grep -q ready "$work/bare" || fail "bare_compositor did not start: $(cat "$work/bare")"

# refused EXPECTED ENVIRONMENT... -- ARGS...: status 2, nothing on standard output, and exactly
# the one line EXPECTED on standard error.
refused() {
  local expected=$1 code
  shift
  local environment=()
  while [ "$1" != -- ]; do environment+=("$1"); shift; done
  shift
  env "${environment[@]}" "$veltra" "$@" </dev/null >"$work/out" 2>"$work/err"
  code=$?
  [ "$code" = 2 ] && [ ! -s "$work/out" ] && [ "$(cat "$work/err")" = "$expected" ] ||
    fail "$*: status $code, said: $(head -c 300 "$work/err")"
}

noshell="the compositor has no layer shell (zwlr_layer_shell_v1), which"
refused "veltra: $noshell --wallpaper needs: sway, Hyprland, KDE Plasma and the other wlroots compositors have it" \
  WAYLAND_DISPLAY=bare-0 -- --wallpaper
refused "veltra: $noshell --saver needs: sway, Hyprland, KDE Plasma and the other wlroots compositors have it" \
  WAYLAND_DISPLAY=bare-0 -- --saver --output DP-1
refused "veltra: --wallpaper draws on a Wayland desktop, and WAYLAND_DISPLAY is not set" \
  -u WAYLAND_DISPLAY -- --wallpaper
refused "veltra: --saver draws on a Wayland desktop, and WAYLAND_DISPLAY is not set" \
  -u WAYLAND_DISPLAY -u DISPLAY -- --saver
refused "veltra: --output names the output of --wallpaper or --saver" \
  WAYLAND_DISPLAY=bare-0 -- --headless --output DP-1

# ends_when SIGNAL ARGS...: Veltra with ARGS under a compositor with the layers, drawing; the
# compositor's SIGNAL (USR1: the output goes away; USR2: the surfaces are closed) ends it.
ends_when() {
  local signal=$1 pid layers
  shift
  # Emptied here: a background job's redirection happens in the job, after the waits below may
  # already have read the round before's "ready" and "drawn".
  : >"$work/layers"
  "$bare" bare-layers --layers >"$work/layers" 2>&1 &
  layers=$!
  wait_until 10 grep -q ready "$work/layers"
  WAYLAND_DISPLAY=bare-layers "$veltra" "$@" </dev/null >"$work/out" 2>"$work/err" &
  pid=$!
  if wait_until 10 grep -q drawn "$work/layers"; then
    kill -"$signal" "$layers"
    finish_job "$pid" 10
    [ "$code" = 0 ] && [ ! -s "$work/out" ] && [ ! -s "$work/err" ] ||
      fail "$* on SIG$signal: status $code, said: $(head -c 300 "$work/err")"
  else
    fail "$*: nothing drawn"
    kill "$pid"
    wait "$pid"
  fi
  kill "$layers"
  wait "$layers"
}
ends_when USR1 --wallpaper
ends_when USR1 --saver --output BARE-1
ends_when USR2 --wallpaper --fps 30
conclude
