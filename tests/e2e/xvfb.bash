# Shared by the scripts that need an X server: each runs inside a virtual X server of its own.
#
#   in_xvfb SERVER_ARGS TOOL...   skips the script (status 77) when a tool or the X server is
#                                 missing; otherwise, the first time, runs the calling script
#                                 again inside xvfb-run with these server arguments (and no
#                                 Wayland display), and returns when already inside; exits
#                                 with that run's status.
in_xvfb() {
  local server=$1 tool
  shift
  for tool in xvfb-run "$@"; do
    command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit 77; }
  done
  [ -n "${VELTRA_IN_XVFB:-}" ] && return 0
  if ! xvfb-run -a true 2>/dev/null; then
    echo "skip: no X server can be started here"
    exit 77
  fi
  unset WAYLAND_DISPLAY
  # xvfb-run -a chooses a free display number and then starts the server: a test starting
  # beside it can take that number in between, and the server fails to start. Try again then.
  local errors status try
  errors=$(mktemp)
  for try in 1 2 3 4 5; do
    VELTRA_IN_XVFB=1 xvfb-run -a -s "$server" bash "$0" "$veltra" 2>"$errors"
    status=$?
    [ "$status" = 1 ] && grep -q 'Xvfb failed to start' "$errors" || break
    cat "$errors" >&2
  done
  cat "$errors" >&2
  rm -f "$errors"
  exit "$status"
}
