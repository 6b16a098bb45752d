#!/usr/bin/env bash
# Measures the screensaver mode under a virtual X server of its own (run from anywhere:
# tools/measure_screensaver.sh build/veltra): Veltra at its default 60 frames a second into a
# 1920x1080 window that another program made (the build's make_window), the processor time of
# Veltra and of the X server over 10 s, each as a share of one core. For comparison, the same
# frames headless (--headless --fps 60): what the program itself costs at that rate.
set -u
veltra=$(realpath "${1:-build/veltra}")
bin=$(dirname "$veltra")
[ -x "$bin/make_window" ] || { echo "no make_window beside $veltra" >&2; exit 1; }
ticks=$(getconf CLK_TCK)
work=$(mktemp -d)
server=
window=
trap '[ -n "$window" ] && kill "$window" 2>/dev/null; [ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1080x24 3>"$work/display" >/dev/null 2>&1 &
server=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
mkfifo "$work/to" "$work/from"
"$bin/make_window" 1920x1080 <"$work/to" >"$work/from" &
window=$!
exec 4>"$work/to" 5<"$work/from"
read -r -u 5 id

cpu_of() {  # PID: user + system time in clock ticks
  awk '{print $14 + $15}' "/proc/$1/stat"
}

share() {  # TICKS: percent of one core over 10 s
  awk -v t="$1" -v hz="$ticks" 'BEGIN { printf "%.2f", 100 * t / hz / 10 }'
}

measure() {  # LABEL ARGS...: 10 s of the animation
  local label=$1
  shift
  "$veltra" --clock 12:00:00.50 "$@" </dev/null >/dev/null &
  local pid=$!
  sleep 2
  local before after server_before server_after
  before=$(cpu_of $pid)
  server_before=$(cpu_of $server)
  sleep 10
  after=$(cpu_of $pid)
  server_after=$(cpu_of $server)
  kill -TERM $pid
  wait $pid
  printf '%-12s veltra %5s%% of one core, X server %5s%%\n' "$label" \
    "$(share $((after - before)))" "$(share $((server_after - server_before)))"
}

echo "60 frames/s; the window is 1920x1080 (the picture scaled by 2):"
measure window --window-id "$id"
measure headless --headless --fps 60 --frames 100000000
