#!/usr/bin/env bash
# Converts (and then verifies) and checks the same old collections with the
# Linux build and, under Wine, with the Windows build, and fails unless both
# write the same new files byte for byte and print the same lines with the
# same status.
#   scripts/windows-differential.sh LINUX_BUILD WINDOWS_BUILD
# Runs inside scripts/test-windows.sh, which prepares Wine (`wine` on PATH
# runs it as the test user, in a prefix of its own).
set -euo pipefail
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
for program in "$linux/tests/make_collections" "$linux/bin/zelvo-convert" \
               "$windows/bin/zelvo-convert.exe"; do
  [ -x "$program" ] || [ -f "$program" ] || { echo "missing: $program" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zelvo-differential.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 777 "$work"  # the Wine side runs as the test user
"$linux/tests/make_collections" "$work/collections"

failures=0
for collection in "$work/collections"/*/; do
  name=$(basename "$collection")
  for mode in convert check; do
    for side in linux windows; do
      mkdir -p "$work/$side/$name-$mode"
      cp "$collection"/* "$work/$side/$name-$mode/"
    done
    chmod -R a+rwX "$work/windows"
    args=(--quiet music.alb)
    [ "$mode" = check ] && args=(--check music.alb)
    set +e
    # A conversion is verified afterwards, on what it wrote.
    (cd "$work/linux/$name-$mode" && "$linux/bin/zelvo-convert" "${args[@]}" >../$name-$mode.out 2>../$name-$mode.err
     status=$?
     if [ "$mode" = convert ]; then
       "$linux/bin/zelvo-convert" --verify music.alb >>../$name-$mode.out 2>>../$name-$mode.err
       status="$status $?"
     fi
     echo "$status" > ../$name-$mode.status)
    (cd "$work/windows/$name-$mode" &&
       timeout 60 wine "$windows/bin/zelvo-convert.exe" "${args[@]}" >../$name-$mode.out 2>../$name-$mode.err
     status=$?
     if [ "$mode" = convert ]; then
       timeout 60 wine "$windows/bin/zelvo-convert.exe" --verify music.alb >>../$name-$mode.out 2>>../$name-$mode.err
       status="$status $?"
     fi
     echo "$status" > ../$name-$mode.status)
    set -e
    if ! diff -r "$work/linux/$name-$mode" "$work/windows/$name-$mode" >/dev/null ||
       ! cmp -s "$work/linux/$name-$mode.out" "$work/windows/$name-$mode.out" ||
       ! cmp -s "$work/linux/$name-$mode.err" "$work/windows/$name-$mode.err" ||
       ! cmp -s "$work/linux/$name-$mode.status" "$work/windows/$name-$mode.status"; then
      echo "DIFFERS: $name ($mode)" >&2
      for f in out err status; do
        diff "$work/linux/$name-$mode.$f" "$work/windows/$name-$mode.$f" >&2 || true
      done
      diff -r "$work/linux/$name-$mode" "$work/windows/$name-$mode" >&2 || true
      failures=$((failures + 1))
    else
      echo "same: $name ($mode, exit statuses $(cat "$work/linux/$name-$mode.status"))"
    fi
  done
done
[ "$failures" -eq 0 ] || { echo "$failures collections convert differently on Windows" >&2; exit 1; }
echo "the Linux and the Windows build agree on every collection"
