#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, and only
# those that are missing.  Runs apt-get as root, or through sudo.
#
#   install-deps.sh build     what building and running the Linux programs needs
#   install-deps.sh [all]     that and what every test needs: the checkers,
#                             the X desktop, Wine, MinGW-w64 and NSIS
#   install-deps.sh package-check   what make package-check needs: piuparts
#   install-deps.sh --print [build|all|package-check]   lists the packages
set -euo pipefail

build_packages=(
  cmake ninja-build g++
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev
  qt6-base-dev libgl-dev libx11-dev libxfixes-dev fonts-dejavu-core
  dpkg-dev python3
)
test_packages=(
  clang clang-tidy clang-format clang-tools libclang-rt-14-dev shellcheck
  xvfb xauth strace
  lintian appstream devscripts debhelper
  g++-mingw-w64-x86-64-posix wine wine64
  xdotool imagemagick openbox fonts-wine
  nsis icoutils locales
  at-spi2-core python3-gi gir1.2-atspi-2.0 dbus-daemon libglib2.0-bin x11-utils orca
  desktop-file-utils shared-mime-info
)

package_check_packages=(piuparts debootstrap)

print=false
if [ "${1:-}" = "--print" ]; then
  print=true
  shift
fi
case "${1:-all}" in
  build) packages=("${build_packages[@]}") ;;
  all) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  package-check) packages=("${package_check_packages[@]}") ;;
  *)
    echo "usage: $0 [--print] [build|all|package-check]" >&2
    exit 2
    ;;
esac
if $print; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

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
