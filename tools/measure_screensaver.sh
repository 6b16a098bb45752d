#!/usr/bin/env bash
# Measures the screensaver mode under a virtual X server of its own:
#   tools/measure_screensaver.sh [--rounds N] [--seconds S] VELTRA [VELTRA...]
# (default build/veltra). Each VELTRA draws at its default 60 frames a second into a window that
# another program made (the make_window beside the first binary), 1920x1080 (the picture scaled
# by 2) and 800x600 (by 1), and runs the same frames headless (--headless --fps 60: what the
# program itself costs at that rate). Reported: the processor time of Veltra and of the X server
# over S seconds (default 10), each as a share of one core, for every run and as the median of
# the rounds. The binaries take turns within each round, so that they share the machine's load
# alike: compare builds in one run of this script.
#
# The time is the scheduler's own count of the processes' threads (/proc/PID/task/*/schedstat,
# in nanoseconds), not the clock ticks of /proc/PID/stat, which miss much of a process that
# wakes for a fraction of a tick 60 times a second.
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
[ $# -gt 0 ] || set -- build/veltra
binaries=()
for b in "$@"; do binaries+=("$(realpath "$b")"); done
bin=$(dirname "${binaries[0]}")
[ -x "$bin/make_window" ] || { echo "no make_window beside ${binaries[0]}" >&2; exit 1; }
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

cpu_of() {  # PID: the processor time of all its threads, in nanoseconds
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%.0f", sum }'
}

share() {  # NANOSECONDS: percent of one core over the measured seconds
  awk -v t="$1" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / 1e9 / s }'
}

resize() {  # WxH: the window, once the server has done it
  echo "resize $1" >&4
  read -r -u 5 _
}

measure() {  # VELTRA ARGS...: prints "veltra% server%" for S seconds of the animation
  local veltra=$1
  shift
  "$veltra" --clock 12:00:00.50 "$@" </dev/null >/dev/null &
  local pid=$!
  sleep 2
  local before after server_before server_after
  before=$(cpu_of $pid)
  server_before=$(cpu_of $server)
  sleep "$seconds"
  after=$(cpu_of $pid)
  server_after=$(cpu_of $server)
  kill -TERM $pid
  wait $pid
  echo "$(share $((after - before))) $(share $((server_after - server_before)))"
}

median() {  # VALUES...
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

declare -A veltra_runs server_runs
cases=("1920x1080" "800x600" "headless")
for round in $(seq "$rounds"); do
  for c in "${cases[@]}"; do
    [ "$c" = headless ] || resize "$c"
    for i in "${!binaries[@]}"; do
      if [ "$c" = headless ]; then
        read -r v s < <(measure "${binaries[$i]}" --headless --fps 60 --frames 100000000)
      else
        read -r v s < <(measure "${binaries[$i]}" --window-id "$id")
      fi
      printf 'round %d  %-9s %-40s veltra %5s%%  X server %5s%%\n' "$round" "$c" "${binaries[$i]}" "$v" "$s"
      veltra_runs[$c,$i]+="$v "
      server_runs[$c,$i]+="$s "
    done
  done
done

echo
echo "Median of $rounds rounds of $seconds s at 60 frames/s, as shares of one core:"
for c in "${cases[@]}"; do
  for i in "${!binaries[@]}"; do
    # shellcheck disable=SC2086
    printf '%-9s %-40s veltra %5s%%  X server %5s%%\n' "$c" "${binaries[$i]}" \
      "$(median ${veltra_runs[$c,$i]})" "$(median ${server_runs[$c,$i]})"
  done
done
