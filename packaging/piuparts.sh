#!/usr/bin/env bash
# piuparts on the package that make package built in DIR: in a fresh
# Debian 12 chroot made by debootstrap from Debian's mirror, the package is
# installed with its dependencies, its programs' files checked, removed and
# purged, and nothing may be left behind.  Needs root (or sudo) and the
# mirror; says which is missing, and exits 1, where it cannot run.
#   piuparts.sh DIR [MIRROR]
set -euo pipefail
dir=$1
mirror=${2:-http://deb.debian.org/debian}
debs=("$dir"/zelvo-convertor_*.deb)
[ -f "${debs[0]}" ] || { echo "piuparts.sh: no package in $dir: run make package first" >&2; exit 1; }

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo > /dev/null || { echo "piuparts.sh: piuparts runs as root, and there is no sudo" >&2; exit 1; }
  as_root=(sudo)
fi
"$(dirname "$0")/../scripts/install-deps.sh" package-check
if ! python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], timeout=20)' \
       "$mirror/dists/bookworm/Release" 2> /dev/null; then
  echo "piuparts.sh: Debian's mirror $mirror cannot be reached from here, so debootstrap cannot make the chroot: no piuparts run" >&2
  exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/zelvo-piuparts.XXXXXX")
trap 'rm -rf "$work"' EXIT
"${as_root[@]}" piuparts --distribution=bookworm --mirror="$mirror" --no-upgrade-test \
  --tmpdir="$work" --log-file="$work/piuparts.log" "${debs[0]}" > /dev/null || {
  tail -n 40 "$work/piuparts.log" >&2
  exit 1
}
grep -E "PASS: All tests" "$work/piuparts.log"
