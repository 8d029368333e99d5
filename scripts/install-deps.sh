#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, and only
# those that are missing.  Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang clang-tidy clang-format clang-tools libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev
  qt6-base-dev libgl-dev fonts-dejavu-core
  xvfb xauth strace dpkg-dev
  lintian appstream
  g++-mingw-w64-x86-64-posix wine wine64
  xdotool imagemagick openbox fonts-wine libx11-dev libxfixes-dev
  nsis locales
  at-spi2-core python3-gi gir1.2-atspi-2.0 dbus-daemon libglib2.0-bin x11-utils
  desktop-file-utils shared-mime-info python3
)
if [ "${1:-}" = "--print" ]; then printf '%s\n' "${packages[@]}"; exit 0; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
