#!/usr/bin/env bash
# Fails on any tracked C++ source that clang-format would change.
set -u
root=$1
format=${2:-clang-format}
cd "$root" || exit 1
mapfile -t files < <(git ls-files '*.h' '*.cpp' 2>/dev/null || find . -name '*.h' -o -name '*.cpp')
[ ${#files[@]} -gt 0 ] || { echo "no sources found"; exit 1; }
"$format" --dry-run -Werror "${files[@]}" || exit 1
echo "${#files[@]} sources formatted"
