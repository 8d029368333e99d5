#!/usr/bin/env bash
# Builds the Debian source package and the binary packages (with their
# -dbgsym) from the sources of SRC, in OUT, with debian/, and has lintian
# check all of them at its pedantic level: an error or a warning fails.
#
#   build-deb.sh SRC OUT [JOBS]
#
# The sources are the files git tracks in SRC as they are in the work tree
# (every file but the build folders where SRC is no git checkout).  The
# upstream tarball and every file time in the packages is the time of the
# last commit (SOURCE_DATE_EPOCH, unless given), so that the same sources
# give the same bytes wherever they are built.
set -euo pipefail
src=$(cd "$1" && pwd)
out=$2
jobs=${3:-$(nproc)}

name=zelvo-convertor
version=$(sed -n '1s/^[^(]*(\([^)]*\)-[^-)]*).*/\1/p' "$src/debian/changelog")
[ -n "$version" ] || { echo "$src/debian/changelog: no version with a Debian revision on its first line" >&2; exit 1; }

SOURCE_DATE_EPOCH=$("$src/scripts/source-date-epoch.sh" "$src")
export SOURCE_DATE_EPOCH
if git -C "$src" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  list() { git -C "$src" ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do [ -e "$src/$f" ] && printf '%s\0' "$f"; done; }
else
  list() { (cd "$src" && find . -mindepth 1 \( -path './build*' -o -path './.git' -o -path './obj-*' \) -prune -o -type f -printf '%P\0'); }
fi

rm -rf "$out"
mkdir -p "$out/$name-$version"
out=$(cd "$out" && pwd)
tar_() {
  tar -C "$src" --null -T - --sort=name --mtime="@$SOURCE_DATE_EPOCH" --clamp-mtime \
      --owner=0 --group=0 --numeric-owner --mode=go-w "$@"
}
# The upstream tarball is the sources without debian/; the tree built is all of them.
list | grep -zv '^debian/' | tar_ --transform "s,^,$name-$version/," -cf - | xz -T1 -9 > "$out/${name}_$version.orig.tar.xz"
list | tar_ -cf - | tar -C "$out/$name-$version" -xf -

cd "$out/$name-$version"
DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc > "$out/build.log" 2>&1 || {
  tail -40 "$out/build.log" >&2
  echo "dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
}
cd "$out"
changes=$(ls "$out"/*.changes)
lintian --pedantic --fail-on error,warning --tag-display-limit 0 "$changes"
echo "built and checked: $(cd "$out" && ls ./*.deb ./*.dsc | tr '\n' ' ')"
