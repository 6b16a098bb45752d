#!/usr/bin/env bash
# Installs the Debian packages that Veltra needs and that are missing, and nothing more: no
# upgrade of what is installed, no recommended extras, no foreign architecture, and never a
# question (apt-get as root, or sudo without a password prompt; otherwise it prints the list).
#   tools/install-deps.sh          what building and running need
#   tools/install-deps.sh --test   also what the tests, benchmarks and packaging checks need
#                                  (and the web edition's compiler, browser and npm)
# Everything it says goes to standard error.
set -euo pipefail
exec 1>&2

packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev libgif-dev zlib1g-dev
          console-setup-linux libwayland-dev)
if [ "${1:-}" = "--test" ]; then
  packages+=(libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-apps bsdutils clang-format
             desktop-file-utils appstream mandoc lintian xscreensaver gifsicle
             g++-aarch64-linux-gnu qemu-user-static googletest)
  # The Wayland stage (tests/wayland/sway_stage.sh): a headless compositor with Xwayland, its
  # screenshots, and the keymap of the test's virtual keyboard.
  packages+=(sway grim xwayland libxkbcommon-dev)
  # The X11 saver on two monitors (tests/e2e/window_saver_monitors.sh): Xvfb has one RandR
  # output, Xorg's dummy driver has several, and xrandr places them.
  packages+=(xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils)
  # The Windows edition (windows/build.sh, windows/test.sh): the cross compiler, Wine, and
  # apt-get source's unpacker for Debian's sources of the libraries.
  packages+=(g++-mingw-w64-x86-64 wine64 dpkg-dev zip unzip procps)
  # The web edition (web/test.sh); npm only where no node installation brought its own.
  packages+=(emscripten chromium)
  command -v npm >/dev/null 2>&1 || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  echo "Please install these Debian packages (as root): apt-get install ${missing[*]}"
  exit 1
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  --no-upgrade "${missing[@]}"
