#!/bin/sh
# The tools that the build and the tests run are ones every user can run:
# configured with a PATH whose first python3, gzip and dpkg-deb lie in a
# folder only its owner may enter (a pyenv shim in root's home), the build
# still records the system's own.
#   tools_test.sh SOURCE_DIR
set -eu
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/shims"
for tool in python3 gzip dpkg-deb; do
  printf '#!/bin/sh\nexit 1\n' > "$work/shims/$tool"
  chmod 755 "$work/shims/$tool"
done
if ! PATH="$work/shims:$PATH" cmake -S "$source_dir" -B "$work/build" -G Ninja \
    -DZELVO_WINDOW=OFF > "$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  echo "FAILED: the configuration failed"
  exit 1
fi
if grep -n "$work/shims" "$work/build/CMakeCache.txt"; then
  echo "FAILED: the build would run the tools above, which other users cannot reach"
  exit 1
fi
echo "every tool recorded is the system's"
