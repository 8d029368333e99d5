#!/bin/sh
# Prints the time the sources in SRC are of, in seconds since 1970, which
# every file time in what the builds ship is set to: SOURCE_DATE_EPOCH where
# the environment gives it, else the time of the last commit, else that of
# the newest entry of debian/changelog (a tree that is no git checkout).
#   source-date-epoch.sh SRC
set -eu
src=$1
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  echo "$SOURCE_DATE_EPOCH"
elif git -C "$src" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  git -C "$src" log -1 --format=%ct
else
  dpkg-parsechangelog -l "$src/debian/changelog" -S Timestamp
fi
