#!/usr/bin/env bash
# The Debian package (cpack -G DEB), checked without touching this system: its control fields
# and computed dependencies, its contents in the Debian layout only, an install and a purge with
# dpkg into a root of its own that leave nothing behind, the packaged binary's picture, and no
# error from lintian.
set -u
veltra=$1
build=$(dirname "$veltra")
source "$(dirname "$0")/common.bash"
[ -f "$build/CPackConfig.cmake" ] && [ -d "$build/packaging" ] || { echo "no packaging"; exit 77; }
command -v dpkg-deb >/dev/null || { echo "dpkg-deb missing"; exit 77; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/log" 2>&1 ||
  { fail "cpack: $(tail -5 "$work/log")"; exit 1; }
deb=$(ls "$work"/pkg/veltra_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { fail "no package made: $(tail -5 "$work/log")"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = veltra ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$("$veltra" --version | awk '{print $2}')" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# The dependencies are those of the binary's libraries, versioned by dpkg-shlibdeps.
depends=$(field Depends)
for library in 'libc6 (>=' libsdl2 libpng16; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

# Only the Debian layout: each path is one of these folders, under one, or on the way to one.
# (A new kind of installed file adds its folder here and to package_install.sh.)
allowed=(usr/bin usr/share/applications usr/share/doc/veltra usr/share/icons/hicolor
         usr/share/man/man6 usr/share/metainfo usr/libexec/veltra usr/libexec/xscreensaver
         usr/share/xscreensaver/config usr/share/lintian/overrides)
dpkg-deb -c "$deb" | awk '{print $6}' | sed -e 's|^\./||' -e 's|/$||' >"$work/contents"
while read -r path; do
  [ -n "$path" ] || continue
  ok=
  for folder in "${allowed[@]}"; do
    case "$folder/" in "$path/"*) ok=1 ;; esac   # on the way to the folder, or the folder
    case "$path" in "$folder"/*) ok=1 ;; esac    # under it
  done
  [ -n "$ok" ] || fail "outside the Debian layout: $path"
done <"$work/contents"
for file in usr/bin/veltra usr/libexec/veltra/veltra usr/share/man/man6/veltra.6.gz usr/share/doc/veltra/copyright \
            usr/share/doc/veltra/changelog.gz usr/share/applications/org.veltra.Veltra.desktop \
            usr/libexec/xscreensaver/veltra usr/share/xscreensaver/config/veltra.xml \
            usr/share/applications/screensavers/veltra.desktop; do
  grep -qx "$file" "$work/contents" || fail "the package lacks $file"
done

# Install and purge into a root of its own (the libraries it depends on are not there).
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
dpkg_root() {
  PATH=/usr/sbin:/sbin:$PATH dpkg --root="$root" --log=/dev/null --force-not-root \
    --force-script-chrootless "$@"
}
dpkg_root --force-depends -i "$deb" >"$work/log" 2>&1 || fail "dpkg -i: $(tail -3 "$work/log")"
[ -x "$root/usr/bin/veltra" ] || fail "dpkg -i installed no binary"
dpkg_root -s veltra 2>/dev/null | grep -q '^Status: install ok installed' || fail "not installed"
dpkg_root -P veltra >"$work/log" 2>&1 || fail "dpkg -P: $(tail -3 "$work/log")"
left=$(cd "$root" && find . -mindepth 1 ! -path './var' ! -path './var/lib' ! -path './var/lib/dpkg' \
  ! -path './var/lib/dpkg/*')
[ -z "$left" ] || fail "the purge left: $left"
dpkg_root -s veltra >/dev/null 2>&1 && fail "still known to dpkg after the purge"

# The packaged binary (stripped) draws what the built one draws.
dpkg-deb -x "$deb" "$work/x"
same_picture_and_output "the packaged binary" "$work/x/usr/bin/veltra" --headless \
  --clock 12:00:00.50 --frames 300 --keys '?x'

if command -v lintian >/dev/null; then
  lintian --no-tag-display-limit "$deb" >"$work/lintian" 2>/dev/null
  grep '^E: ' "$work/lintian" && fail "lintian reports errors"
  grep '^W: ' "$work/lintian"
else
  echo "lintian missing: not checked"
fi

[ $fails -eq 0 ] && echo "package_deb: all passed"
exit $((fails > 0))
