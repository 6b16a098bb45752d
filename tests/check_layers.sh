#!/usr/bin/env bash
# animation/ and runtime/ speak to the host only through the ports of runtime/ports.h: no SDL, no POSIX headers.
set -u
root=$1
hits=$(grep -nE '^\s*#\s*include\s*[<"](SDL|unistd\.h|fcntl\.h|termios\.h|signal\.h|pthread\.h|poll\.h|sys/|png\.h|gif_lib\.h)' \
  "$root"/animation/*.{h,cpp} "$root"/runtime/*.{h,cpp} 2>/dev/null)
if [ -n "$hits" ]; then
  echo "host headers in the program's own layers:"
  echo "$hits"
  exit 1
fi
echo "layers clean"
