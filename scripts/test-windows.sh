#!/usr/bin/env bash
# Runs the tests of the Windows build under Wine:
#   scripts/test-windows.sh [BUILD_DIR] [CTEST_ARGS...]
# BUILD_DIR is build-windows unless given; CTEST_ARGS go to ctest as they
# are (-j 8, -R storage_test, ...).
#
# Headless, with a Wine prefix of its own in a temporary folder, removed
# afterwards with its server.  Run by root, Wine runs as nobody: Wine run by
# root opens read-only files for writing, which Windows never does for the
# people who run the programs (scripts/as-other-user.sh).
#
# CTest waits on every process that holds a test's output, and Wine's server
# and services outlive the program that started them: they are started here,
# before CTest, so that no test starts one.
set -euo pipefail

build=${1:-build-windows}
[ $# -gt 0 ] && shift
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "$build holds no Windows build with tests: run 'make windows' first" >&2
  exit 1
fi
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

# Run by root where mount namespaces may be made, the whole run goes into a
# namespace of its own, so that a small disk can be mounted for the tests
# of a full disk without anyone else seeing it.
if [ "$(id -u)" -eq 0 ] && [ -z "${ZELVO_WINE_NAMESPACE:-}" ] &&
   unshare --mount --propagation private true 2>/dev/null; then
  ZELVO_WINE_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$build" "$@"
fi

for tool in wine wineserver ctest timeout; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
# shellcheck source=scripts/wine-prefix.sh
source "$(dirname "$0")/wine-prefix.sh"

test_seconds=${ZELVO_WINE_TEST_TIMEOUT:-300}    # one test case: five times the slowest pinned to 2 cores, and more
suite_seconds=${ZELVO_WINE_SUITE_TIMEOUT:-1800} # the whole suite

# The test user (scripts/as-other-user.sh): nobody when root runs this.
# It must reach the build and what the tests name there, the sources among
# them, from where they lie: the test programs name one another by their
# places in the build.  Where it cannot (a checkout in root's home without
# a mount namespace of its own), Wine runs as root after all, saying why,
# and the tests that need an ordinary user say so and skip.
# shellcheck source=scripts/as-other-user.sh
. "$here/as-other-user.sh"
other_user_choose
reach=("$build" "$here")
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
[ -z "$source_dir" ] || reach+=("$source_dir")
[ -z "${ZELVO_LINUX_BUILD:-}" ] || reach+=("$ZELVO_LINUX_BUILD")
own_mounts=()
[ -z "${ZELVO_WINE_NAMESPACE:-}" ] || own_mounts=(--private-mounts)
other_user_reach "${own_mounts[@]}" "${reach[@]}"
as_user=("${other_user[@]}")
test_uid=$other_uid
test_gid=$other_gid
export USER=$other_name LOGNAME=$other_name

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelvo-wine.XXXXXX")
prefix=$tmp/home/prefix
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  wine_prefix_stop
  umount "$tmp/home/small" 2>/dev/null || true
  [ -z "${desktop_xvfb:-}" ] || { kill "$desktop_xvfb"; wait "$desktop_xvfb"; } 2>/dev/null || true
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

chmod 755 "$tmp"
mkdir -p "$tmp/home/tmp" "$tmp/bin"
[ ${#as_user[@]} -eq 0 ] || chown -R "$test_uid:$test_gid" "$tmp/home"
if ! "${as_user[@]}" test -w "$tmp/home"; then
  echo "the test user (uid $test_uid) cannot write to $tmp: set TMPDIR to a folder it can reach" >&2
  exit 1
fi

# A disk of 64 KiB for the tests of a full disk (ZELVO_SMALL_DISK, as Wine
# names it: the root is drive Z:).
if [ -n "${ZELVO_WINE_NAMESPACE:-}" ]; then
  mkdir -p "$tmp/home/small"
  if mount -t tmpfs -o size=64k,mode=0777 tmpfs "$tmp/home/small" 2>/dev/null; then
    export ZELVO_SMALL_DISK="Z:${tmp//\//\\}\\home\\small"
  fi
fi

# A folder that the test user may not make files in, as Program Files is
# to a user (owned by root, mode 755), with a collection the user may
# write: --check must find that the new files cannot be made.
if [ ${#as_user[@]} -gt 0 ]; then
  mkdir "$tmp/locked"
  for ext in ndx alb sng; do
    cp "$(dirname "$0")/../examples/sample.$ext" "$tmp/locked/music.$ext"
  done
  chown "$test_uid:$test_gid" "$tmp"/locked/music.*
  chmod 755 "$tmp/locked"
  export ZELVO_LOCKED_FOLDER="Z:${tmp//\//\\}\\locked"
fi

wine_prefix_environment

# CTest starts the programs through `wine` (the build's emulator), found on
# PATH: this one runs Wine as the test user.
printf '#!/bin/sh\nexec %s %s "$@"\n' "${as_user[*]}" "$wine" > "$tmp/bin/wine"
chmod 755 "$tmp/bin/wine"

# Wine's desktop process, which Wine's services start and every window of
# the prefix asks for, takes the X server of its start for the whole run,
# and without one it leaves every window without a display.  It gets an X
# server that lasts as long; the window tests start their own for their
# windows.
desktop=()
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset \
    3>"$tmp/desktop-display" </dev/null >"$tmp/desktop-xvfb.log" 2>&1 &
  desktop_xvfb=$!
  for _ in $(seq 400); do
    [ -s "$tmp/desktop-display" ] && break
    kill -0 "$desktop_xvfb" 2>/dev/null || break
    sleep 0.05
  done
  [ -s "$tmp/desktop-display" ] && desktop=(env DISPLAY=:"$(tr -d '\n' <"$tmp/desktop-display")")
fi

started=$SECONDS
wine_prefix_start "${desktop[@]}"
# For the window's tests, which start X servers of their own: Wine draws
# its windows' frames itself instead of waiting for a window manager there
# is none of, and has the fonts that Windows has ("MS Sans Serif" among
# them) where it looks for them, in the prefix: Debian's fonts-wine puts
# them where this Wine does not look.
wine_step "$server_seconds" "letting Wine frame its windows" \
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
if [ -d /usr/share/wine/fonts ]; then
  "${as_user[@]}" ln -sf /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/"
fi
echo "Wine prefix ready in $((SECONDS - started)) s, $(du -sh "$prefix" 2>/dev/null | cut -f1)"

# CTest ends a test case that outlives its time; the server's end, above,
# ends whatever that case left running.
# Then a line for each test that skipped, with its reason.
status=0
PATH=$tmp/bin:$PATH timeout --foreground --kill-after=10 "$suite_seconds" \
  ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout "$test_seconds" \
  --output-junit ctest-results.xml "$@" || status=$?
python3 "$here/skip_reasons.py" "$build/ctest-results.xml"
[ "$status" -eq 0 ] || exit "$status"

# With the Linux build beside it (ZELVO_LINUX_BUILD), both builds convert
# the same collections and must agree byte for byte.
if [ -n "${ZELVO_LINUX_BUILD:-}" ]; then
  PATH=$tmp/bin:$PATH timeout --foreground "$suite_seconds" \
    "$here/windows-differential.sh" "$ZELVO_LINUX_BUILD" "$build"
fi
