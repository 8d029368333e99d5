#!/bin/sh
# Builds the conversion fuzzer with clang in its own folder and runs it for a
# bounded time.  FUZZ_SECONDS (default 60), FUZZ_BUILD (default build-fuzz),
# FUZZ_JOBS (default nproc) may change it.  A crashing input lands in
# $FUZZ_BUILD/artifacts; keep it as a regression case in fuzz/regressions/.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz/run.sh: clang++ is needed (apt-get install clang)" >&2
  exit 1
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DZELVO_FUZZ=ON -DZELVO_SANITIZE=ON -DZELVO_TESTS=OFF -DZELVO_WINDOW=OFF >/dev/null
cmake --build "$build" --target conversion_fuzzer -j "$jobs"

# The repository's seeds stay as they are; the fuzzer grows its own copy.
mkdir -p "$build/corpus" "$build/artifacts"
cp "$here"/corpus/* "$build/corpus/"
if [ -d "$here/regressions" ]; then
  find "$here/regressions" -type f ! -name '.*' -exec cp {} "$build/corpus/" \;
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
TMPDIR=$scratch ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/bin/conversion_fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/" "$build/corpus"
echo "fuzz/run.sh: corpus of $(ls "$build/corpus" | wc -l) inputs in $build/corpus"
