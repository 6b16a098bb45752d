#!/usr/bin/env bash
# `cmake --install`: into a DESTDIR with a space in its name, the tree a desktop expects, each
# data file valid to its own checker; a prefix that cannot be written fails with one clear
# line and leaves nothing behind.
set -u
veltra=$1
build=$(dirname "$veltra")
source "$(dirname "$0")/common.bash"
[ -d "$build/packaging" ] || { echo "no packaging in this build"; exit 77; }

dest="$work/dest dir"
DESTDIR="$dest" cmake --install "$build" --prefix /usr/local >"$work/log" 2>&1 ||
  fail "install into a DESTDIR with a space: $(tail -3 "$work/log")"
usr="$dest/usr/local"
id=org.veltra.Veltra
# Under /usr/local the X screensaver daemon's settings tool does not see the settings file:
# the installation says where it must go, in one line.
[ "$(grep -c 'reads its settings files only from /usr/share/xscreensaver/config' "$work/log")" = 1 ] ||
  fail "the install under /usr/local does not say where the daemon reads settings files"
# Every installed file, below the prefix (a new installed file is one more line here).
expected=(
  bin/veltra
  libexec/veltra/veltra
  share/lintian/overrides/veltra
  share/man/man6/veltra.6.gz
  share/applications/$id.desktop
  share/applications/screensavers/veltra.desktop
  share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
  share/doc/veltra/README.md
  share/doc/veltra/lifetime.md
  share/doc/veltra/kept-behaviours.md
  share/doc/veltra/web.md
  share/doc/veltra/screensaver.md
  share/xscreensaver/config/veltra.xml
  share/doc/veltra/copyright
  share/doc/veltra/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x$size/apps/$id.png")
done
for file in "${expected[@]}"; do
  [ -s "$usr/$file" ] || fail "not installed: $file"
done
# The screensaver daemon's module: a relative link to the binary.
[ -L "$usr/libexec/xscreensaver/veltra" ] && [ "$(readlink -f "$usr/libexec/xscreensaver/veltra")" = "$(readlink -f "$usr/bin/veltra")" ] ||
  fail "the screensaver module is not a link to the binary"
# Nothing beyond the expected tree, and nothing outside the prefix.
actual=$(cd "$dest" && find . -type f | sed 's|^\./usr/local/||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$actual" = "$wanted" ] || fail "installed files differ: $(diff <(echo "$wanted") <(echo "$actual") | grep '^[<>]' | tr '\n' ' ')"

# Each icon is the size its folder says, made from the program's own colours.
png_size() {  # FILE: "WIDTHxHEIGHT" from the PNG header
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'
}
for size in 16 22 24 32 48 64 128 256; do
  got=$(png_size "$usr/share/icons/hicolor/${size}x$size/apps/$id.png")
  [ "$got" = "${size}x$size" ] || fail "the ${size}px icon is $got"
done
grep -q '<svg' "$usr/share/icons/hicolor/scalable/apps/$id.svg" || fail "the scalable icon is no SVG"

# The installed binary runs and the man page lists every option of the usage text.
"$usr/bin/veltra" --version </dev/null | grep -q '^veltra ' || fail "the installed binary"
gzip -dc "$usr/share/man/man6/veltra.6.gz" >"$work/veltra.6"
for option in $("$veltra" --help | grep '^  -' | grep -o -- '--[a-z]*' | sort -u); do
  grep -q -- "${option//-/\\\\-}" "$work/veltra.6" || fail "the man page lacks $option"
done
for section in OPTIONS KEYS ENVIRONMENT 'EXIT STATUS' FILES EXAMPLES; do
  grep -q "^\.SH $section" "$work/veltra.6" || fail "the man page has no $section section"
done

# The checkers of each format have nothing to say.
if command -v mandoc >/dev/null; then
  out=$(mandoc -Tlint "$work/veltra.6" 2>&1) || fail "mandoc -Tlint: $out"
else
  out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$work/veltra.6" 2>&1 >/dev/null)
  [ -z "$out" ] || fail "man --warnings: $out"
fi
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$usr/share/applications/$id.desktop" 2>&1)
  [ $? -eq 0 ] && [ -z "$out" ] || fail "desktop-file-validate: $out"
  # The screen savers' entry: its category is theirs, not a menu's (a hint, no more).
  out=$(desktop-file-validate "$usr/share/applications/screensavers/veltra.desktop" 2>&1)
  [ $? -eq 0 ] && [ -z "$(grep -v 'hint: value "Screensaver;" for key "Categories"' <<<"$out")" ] ||
    fail "desktop-file-validate of the screen savers' entry: $out"
else
  echo "desktop-file-validate missing: not checked"
fi
# MATE's and Xfce's screen savers start it with XSCREENSAVER_WINDOW, which --root reads.
grep -qx 'Exec=veltra --root' "$usr/share/applications/screensavers/veltra.desktop" ||
  fail "the screen savers' entry does not start the screensaver mode"
if command -v appstreamcli >/dev/null; then
  out=$(appstreamcli validate --no-net --pedantic "$usr/share/metainfo/$id.metainfo.xml" 2>&1) ||
    fail "appstreamcli validate: $out"
else
  echo "appstreamcli missing: not checked"
fi

# A prefix that cannot be written: a clear error, and not a file written anywhere.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  as_other=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
  as_other=()
fi
if [ ${#as_other[@]} -gt 0 ] || [ "$(id -u)" -ne 0 ]; then
  mkdir -p "$work/locked"
  chmod 555 "$work/locked"
  chmod 755 "$work"
  "${as_other[@]}" cmake --install "$build" --prefix "$work/locked/usr" >"$work/log" 2>&1
  code=$?
  [ $code -ne 0 ] || fail "an install into a read-only prefix succeeded"
  grep -q "cannot install into $work/locked/usr" "$work/log" || fail "unclear error: $(cat "$work/log")"
  [ -z "$(ls -A "$work/locked")" ] || fail "a refused install left: $(ls -A "$work/locked")"
fi

[ $fails -eq 0 ] && echo "package_install: all passed"
exit $((fails > 0))
