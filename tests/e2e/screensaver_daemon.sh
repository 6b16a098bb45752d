#!/usr/bin/env bash
# Veltra under the real screensaver daemon (Debian's xscreensaver) in a virtual X server: with
# a settings file that names only this module, an activation starts it in the daemon's window
# (XSCREENSAVER_WINDOW, with --root) and the screen shows the spiral; the deactivation ends it.
# The daemon launches modules only when it does not run as root, so it runs as nobody, with a
# home of its own, and the X server takes clients without access control.
set -u
veltra=$1
for tool in xscreensaver xscreensaver-command Xvfb xwd setpriv; do
  command -v $tool >/dev/null || { echo "skip: $tool is not installed"; exit 77; }
done
check=$(dirname "$veltra")/screen_check
[ -x "$check" ] || { echo "FAIL: no screen_check beside $veltra"; exit 1; }
source "$(dirname "$0")/common.bash"

server=
daemon=
stop_all() {
  [ -n "$daemon" ] && kill "$daemon" $(daemon_pids) 2>/dev/null
  kill_module
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap stop_all EXIT
module_pids() { pgrep -f "^$work/veltra " 2>/dev/null; }
# The daemon's own processes (this test's: the home it was given).
daemon_pids() {
  local pid
  for pid in $(pgrep -f '^xscreensaver' 2>/dev/null); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "HOME=$work/home" && echo "$pid"
  done
}
kill_module() {
  local pid
  for pid in $(module_pids); do kill -KILL "$pid" 2>/dev/null; done
}

# The module and its settings, readable by nobody.
chmod 755 "$work"
cp "$veltra" "$work/veltra"
mkdir -p "$work/libexec/veltra"
cp "$veltra_program" "$work/libexec/veltra/veltra"
mkdir "$work/home"
cat >"$work/home/.xscreensaver" <<SETTINGS
mode: one
selected: 0
lock: False
splash: False
fade: False
unfade: False
programs: $work/veltra --root \\n
SETTINGS
chown -R 65534:65534 "$work/home"

Xvfb -displayfd 3 -ac -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" >/dev/null 2>&1 &
server=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "skip: no X server can be started here"; exit 77; }
display=":$(head -1 "$work/display")"

as_nobody() {
  env -i HOME="$work/home" DISPLAY="$display" PATH=/usr/bin:/bin \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
}
# The daemon in a subshell of its own, which logs how it ended.
start_daemon() {
  (as_nobody xscreensaver --no-splash --verbose
   echo "--- the daemon ended with status $?") >>"$work/log" 2>&1 &
  daemon=$!
}
# What the daemon's own processes are and where they wait, for a failure's message.
daemon_state() {
  local pid
  for pid in $(daemon_pids); do printf '%s: %s. ' "$pid" "$(threads_of "$pid")"; done
}
# The daemon answers once it has read its settings and taken the screen; under load that has
# once taken about a minute, so it is asked for at most 90 s. A daemon that ended before it
# answered (seen once under heavy load, with nothing in its log) is started again, at most
# twice; its log says how each one ended.
answered=
for start in 1 2 3; do
  start_daemon
  for _ in $(seq 450); do
    as_nobody xscreensaver-command -version >/dev/null 2>&1 && { answered=1; break; }
    ended "$daemon" && break
    sleep 0.2
  done
  [ -n "$answered" ] || ! ended "$daemon" && break
  wait "$daemon" 2>/dev/null
done
[ -n "$answered" ] ||
  fail "the daemon does not answer: daemon $daemon ($(daemon_state)), X server" \
    "$(threads_of "$server")"

# A daemon under load may not take a command at once: asked again, for at most 20 s.
activated=
for _ in $(seq 100); do
  as_nobody xscreensaver-command -activate >"$work/activate" 2>&1 && { activated=1; break; }
  sleep 0.2
done
[ -n "$activated" ] || fail "the daemon did not take -activate: $(tail -1 "$work/activate")"
for _ in $(seq 100); do [ -n "$(module_pids)" ] && break; sleep 0.2; done
pid=$(module_pids | head -1)
if [ -z "$pid" ]; then
  fail "the daemon did not start the module: $(tail -3 "$work/log")"
else
  tr '\0' '\n' <"/proc/$pid/environ" | grep -q '^XSCREENSAVER_WINDOW=0x' ||
    fail "the module was not given the daemon's window"
  shown=
  for _ in $(seq 100); do
    DISPLAY=$display xwd -root -silent >"$work/root.xwd" 2>/dev/null &&
      shown=$("$check" shown "$work/root.xwd")
    [ "$shown" = "0 1 4 9" ] && break
    sleep 0.2
  done
  [ "$shown" = "0 1 4 9" ] || fail "the screen shows colours '$shown', not the spiral's"
  as_nobody xscreensaver-command -deactivate >/dev/null 2>&1 || fail "no -deactivate"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$pid" 2>/dev/null && fail "the module did not end on deactivation"
fi
as_nobody xscreensaver-command -exit >/dev/null 2>&1
wait "$daemon" 2>/dev/null
daemon=
if [ "$fails" -gt 0 ]; then
  echo "--- daemon log"; tail -15 "$work/log"
  exit 1
fi
echo "pass"
