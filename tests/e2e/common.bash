# Shared by the end-to-end scripts: a work folder removed at the exit, and a failure counter.
# Source it after setting veltra=$1.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0

fail() {
  echo "FAIL: $*"
  fails=$((fails + 1))
}
