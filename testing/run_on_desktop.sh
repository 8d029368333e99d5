#!/usr/bin/env bash
# Runs a command, a Windows test program under Wine, on an X server of its
# own that ends with it:
#   run_on_desktop.sh COMMAND [ARGS...]
# Its exit status is the command's, or 77 (skipped) when no X server can
# start.  Listing a GoogleTest program's cases needs no X server.
set -euo pipefail
for arg; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done
# shellcheck source=testing/wine_desktop.sh
. "$(dirname "$0")/wine_desktop.sh"
start_desktop
trap stop_desktop EXIT
status=0
"$@" || status=$?
exit "$status"
