# Shared by the scripts that need an X server: each runs inside a virtual X server of its own.
#
#   in_xvfb SERVER_ARGS TOOL...   skips the script (status 77) when a tool or the X server is
#                                 missing; otherwise, the first time, runs the calling script
#                                 again inside xvfb-run with these server arguments (and no
#                                 Wayland display), and returns when already inside.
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
  VELTRA_IN_XVFB=1 exec xvfb-run -a -s "$server" bash "$0" "$veltra"
}
