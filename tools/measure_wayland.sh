#!/usr/bin/env bash
# Measures the Wayland modes under Debian's sway, headless (software rendering, one output of
# 1920x1080 at 60 Hz, the picture scaled by 2), in one run:
#   tools/measure_wayland.sh [--rounds N] [--seconds S] [BUILD_DIR]
# Each round runs, in turn, the window (one frame per refresh), --wallpaper and --saver (one
# frame per frame callback) and the headless program at --fps 60 (what the program itself
# costs at that rate; a scripted keyboard keeps its empty standard input from ending it).
# Reported: the processor time of Veltra and of sway over S seconds (default 10), each as a
# share of one core, for every run and as the median of the rounds.
# As root, sway and Veltra run as the user nobody (sway refuses root).
#
# The time is the scheduler's own count of the processes' threads (/proc/PID/task/*/schedstat,
# in nanoseconds).
set -u
rounds=3
seconds=10
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) break ;;
  esac
done
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d /tmp/veltra-measure.XXXXXX)
chmod 755 "$work"
mkdir -p "$work/run" "$work/bin/libexec/veltra"
chmod 700 "$work/run"
cp "$build/veltra" "$work/bin/"
cp "$build/libexec/veltra/veltra" "$work/bin/libexec/veltra/"
user=()
if [ "$(id -u)" -eq 0 ]; then
  user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chown 65534:65534 "$work/run"
fi
sway_pid=
trap '[ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null; wait; rm -rf "$work"' EXIT

printf 'xwayland disable\ndefault_border none\nseat seat0 hide_cursor 100\noutput HEADLESS-1 mode 1920x1080@60Hz\n' \
  >"$work/sway.config"
"${user[@]}" env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/run" \
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
sway_pid=$!
for _ in $(seq 100); do
  wayland=$(cd "$work/run" && ls wayland-? 2>/dev/null | head -1)
  [ -n "$wayland" ] && break
  sleep 0.1
done
[ -n "$wayland" ] || { echo "sway did not start: $(tail -3 "$work/sway.log")" >&2; exit 1; }

cpu_of() {  # PID: the processor time of all its threads, in nanoseconds
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%.0f", sum }'
}

share() {  # NANOSECONDS: percent of one core over the measured seconds
  awk -v t="$1" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / 1e9 / s }'
}

measure() {  # ARGS...: prints "veltra% sway%" for S seconds of the animation
  (exec "${user[@]}" env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/run" \
     WAYLAND_DISPLAY="$wayland" "$work/bin/veltra" --clock 12:00:00.50 "$@" \
     </dev/null >/dev/null 2>&1) &
  local pid=$!
  sleep 2
  local before after sway_before sway_after
  before=$(cpu_of $pid)
  sway_before=$(cpu_of $sway_pid)
  sleep "$seconds"
  after=$(cpu_of $pid)
  sway_after=$(cpu_of $sway_pid)
  kill -TERM $pid
  wait $pid
  echo "$(share $((after - before))) $(share $((sway_after - sway_before)))"
}

median() {  # VALUES...
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

declare -A veltra_runs sway_runs
cases=("window:--console" "wallpaper:--wallpaper" "saver:--saver" "headless:--headless --fps 60 --frames 1000000")
for ((round = 1; round <= rounds; round++)); do
  for c in "${cases[@]}"; do
    name=${c%%:*}
    # shellcheck disable=SC2086
    read -r v s <<<"$(measure ${c#*:})"
    veltra_runs[$name]+="$v "
    sway_runs[$name]+="$s "
    echo "round $round $name: veltra $v % sway $s %"
  done
done
echo "medians of $rounds rounds of $seconds s (percent of one core):"
for c in "${cases[@]}"; do
  name=${c%%:*}
  # shellcheck disable=SC2086
  echo "  $name: veltra $(median ${veltra_runs[$name]}) %, sway $(median ${sway_runs[$name]}) %"
done
