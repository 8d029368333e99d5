#!/usr/bin/env bash
# Builds one commit twice, from two copies of its sources in two different
# folders, and compares what the builds ship: the Debian packages (the
# package and its -dbgsym, through packaging/build-deb.sh) and the Windows
# programs, the portable zip and the installer.  Any byte that differs
# fails, naming the file.
#   reproducible_test.sh SRC OUT [JOBS]
# The two builds run at once, with half of JOBS each.
set -euo pipefail
src=$(cd "$1" && pwd)
out=$2
jobs=${3:-$(nproc)}
half=$(( (jobs + 1) / 2 ))
SOURCE_DATE_EPOCH=$("$src/scripts/source-date-epoch.sh" "$src")
export SOURCE_DATE_EPOCH

rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
first=$out/first
second=$out/another/folder/deeper
started=$(date +%s)

# One build: the packages, then the Windows build of the same unpacked
# sources, which build-deb.sh leaves in its folder.
build() {
  local dir=$1
  "$src/packaging/build-deb.sh" "$src" "$dir" "$half" > /dev/null
  local tree
  tree=$(echo "$dir"/zelvo-convertor-*/)
  cmake -S "$tree" -B "$dir/windows" --preset windows -DZELVO_TESTS=OFF > "$dir/windows.log" 2>&1
  cmake --build "$dir/windows" -j "$half" --target all zelvo-windows-package >> "$dir/windows.log" 2>&1
}
build "$first" > "$out/first.log" 2>&1 &
one=$!
build "$second" > "$out/second.log" 2>&1 &
two=$!
status=0
wait "$one" || { echo "the first build failed:" >&2; tail -n 30 "$out/first.log" >&2; status=1; }
wait "$two" || { echo "the second build failed:" >&2; tail -n 30 "$out/second.log" >&2; status=1; }
[ "$status" -eq 0 ] || exit 1

shipped() {
  (cd "$1" && find . -maxdepth 1 -name '*.deb' -print; cd windows &&
    find . bin -maxdepth 1 \( -name '*.exe' -o -name '*.zip' \) -print | sed 's,^\(\./\)*,./windows/,') | sort
}
shipped "$first" > "$out/first.list"
shipped "$second" > "$out/second.list"
diff "$out/first.list" "$out/second.list" >&2 || { echo "the two builds ship other files" >&2; exit 1; }
count=0
while read -r file; do
  if ! cmp -s "$first/$file" "$second/$file"; then
    echo "differs between the two builds: $file" >&2
    status=1
  fi
  count=$((count + 1))
done < "$out/first.list"
[ "$count" -ge 8 ] || { echo "only $count files to compare:" >&2; cat "$out/first.list" >&2; exit 1; }
[ "$status" -eq 0 ] || exit 1
echo "reproducible: $count files the same in both builds ($(tr '\n' ' ' < "$out/first.list")), in $(( $(date +%s) - started )) s"
rm -rf "$out"
