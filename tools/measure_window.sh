#!/usr/bin/env bash
# Measures the window host under Xvfb (run from anywhere: tools/measure_window.sh build/veltra):
#   - the processor time of the paced window (the default) over 10 s of animation, as a share
#     of one core: the presentation must not spin;
#   - frames per second unpaced, in the window (refreshed at the display's rate) and headless.
# Frames are counted by the scripted keyboard: the run of N frames ends on its own, and the
# time of a run of one frame (start-up, window, end) is taken off.
set -u
veltra=$(realpath "${1:-build/veltra}")
if [ -z "${VELTRA_IN_XVFB:-}" ]; then
  unset WAYLAND_DISPLAY
  VELTRA_IN_XVFB=1 SDL_VIDEODRIVER=x11 exec xvfb-run -a -s "-screen 0 1280x1024x24" \
    bash "$0" "$veltra"
fi
ticks=$(getconf CLK_TCK)

cpu_of() {  # PID: user + system time in clock ticks
  awk '{print $14 + $15}' "/proc/$1/stat"
}

paced_share() {  # ARGS...: percent of one core over 10 s of the paced window
  "$veltra" --console --clock 12:00:00.50 "$@" </dev/null >/dev/null &
  local pid=$!
  xdotool search --sync --name '^Veltra( |$)' windowfocus --sync >/dev/null
  sleep 2
  local before after
  before=$(cpu_of $pid)
  sleep 10
  after=$(cpu_of $pid)
  xdotool key Escape
  wait $pid
  awk -v t=$((after - before)) -v hz="$ticks" 'BEGIN { printf "%.1f", 100 * t / hz / 10 }'
}

seconds_for() {  # FRAMES ARGS...: wall time of a run of FRAMES frames
  local frames=$1
  shift
  local start end
  start=$(date +%s.%N)
  "$veltra" --console --clock 12:00:00.50 --frames "$frames" "$@" </dev/null >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

frames_per_second() {  # ARGS...
  local frames=100000 long short
  long=$(seconds_for $frames "$@")
  short=$(seconds_for 1 "$@")
  awk -v n=$frames -v l="$long" -v s="$short" 'BEGIN { printf "%.0f", (n - 1) / (l - s) }'
}

echo "paced window, default size:   $(paced_share)% of one core"
echo "paced window, --scale 1:      $(paced_share --scale 1)% of one core"
window=$(frames_per_second --unpaced)
headless=$(frames_per_second --headless)
echo "unpaced window:               $window frames/s"
echo "unpaced headless:             $headless frames/s"
awk -v w="$window" -v h="$headless" \
  'BEGIN { printf "the window costs the simulation %.1f%% of its headless rate\n", 100 * (h - w) / h }'
