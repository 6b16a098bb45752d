#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Veltra need, when missing:
# through apt-get as root, through sudo otherwise; without either it prints the list and fails.
#   tools/install-deps.sh          what building and running need
#   tools/install-deps.sh --test   also what the tests need (virtual X server, key sender, GIF
#                                  optimiser to compare recordings with)
set -euo pipefail

packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev libgif-dev zlib1g-dev
          console-setup-linux libgtest-dev libbenchmark-dev)
if [ "${1:-}" = "--test" ]; then
  packages+=(xvfb xauth xdotool x11-apps bsdutils clang-format g++-aarch64-linux-gnu
             qemu-user-static gifsicle)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
elif command -v sudo >/dev/null 2>&1; then
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
else
  echo "Please install these Debian packages (as root): apt-get install ${missing[*]}" >&2
  exit 1
fi
