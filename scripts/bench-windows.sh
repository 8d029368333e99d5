#!/usr/bin/env bash
# The Windows build's command against the floor of its OS calls, under Wine:
#   scripts/bench-windows.sh [--reps N] [BUILD_DIR]
# BUILD_DIR is build-windows unless given (make windows builds it); N, the
# number of timed pairs, is 7 unless given.
#
# In a Wine prefix of its own (scripts/wine-prefix.sh), in a temporary
# folder removed afterwards, zelvo-floor.exe writes the 1,000-album
# collection and counts one conversion's OS calls through the seam.  Then,
# pair after pair, zelvo-convert.exe --quiet converts the collection and
# zelvo-floor.exe makes exactly the conversion's OS calls on it and nothing
# else; each is a process of its own, timed from outside, and which of the
# two goes first alternates.  The figure is convert/floor, the median of the
# ratios pair by pair; bench/README.md says how to read the output.
#
# Exit status: 0 when every target is met, 1 when one is missed, 2 when a
# run fails.
set -euo pipefail

max_ratio=1.10
reps=7
build=
while [ $# -gt 0 ]; do
  case $1 in
    --reps) reps=${2:-}; shift 2 || { echo "--reps needs a value" >&2; exit 2; } ;;
    -*) echo "usage: scripts/bench-windows.sh [--reps N] [BUILD_DIR]" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
case $reps in ''|*[!0-9]*|0) echo "--reps needs a number of at least 1" >&2; exit 2 ;; esac
build=${build:-build-windows}
for program in zelvo-convert zelvo-floor zelvo-start-floor; do
  [ -f "$build/bin/$program.exe" ] || { echo "$build/bin/$program.exe is missing: run 'make windows' first" >&2; exit 2; }
done
strip=x86_64-w64-mingw32-strip
for tool in wine wineserver timeout awk sync "$strip"; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 2; }
done
# shellcheck source=scripts/wine-prefix.sh
source "$(dirname "$0")/wine-prefix.sh"
as_user=()  # Wine runs as the caller: the files are its own, and speed does not depend on who

run_seconds=300  # one conversion of the collection, far above its time

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelvo-bench-wine.XXXXXX")
tmp=$(cd "$tmp" && pwd)  # Wine is given the programs by their whole path
prefix=$tmp/home/prefix
# shellcheck disable=SC2317  # run by the traps
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  wine_prefix_stop
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "bench-windows: $*" >&2
  exit 2
}

mkdir -p "$tmp/home/tmp" "$tmp/collection" "$tmp/bin"
# The programs as they are shipped, without their debug information, which
# Wine would otherwise read into memory at every start.
for program in zelvo-convert zelvo-floor zelvo-start-floor; do
  "$strip" --strip-debug -o "$tmp/bin/$program.exe" "$build/bin/$program.exe"
done
convert=$tmp/bin/zelvo-convert.exe
floor=$tmp/bin/zelvo-floor.exe
start_floor=$tmp/bin/zelvo-start-floor.exe
wine_prefix_environment
started=$SECONDS
# No X server for Wine's services: only console programs run.
# shellcheck disable=SC2119
wine_prefix_start
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
echo "zelvo-convert.exe against zelvo-floor.exe under $("$wine" --version), $reps pairs;" \
     "Wine prefix ready in $((SECONDS - started)) s"
echo "machine: $(nproc) processors; load average at the start $load_start"
echo

# Runs a Windows program in the collection's folder; its output goes to
# $tmp/out and $tmp/err, the seconds it took to $elapsed, and the CPU
# seconds of its process, in user space and in the kernel, to $cpu (the
# persistent server's share is not in them: it is no child of this script).
elapsed=0
cpu=0
wine_run() {
  local start end times status=0 TIMEFORMAT='%U %S'
  start=$EPOCHREALTIME
  times=$( { time (cd "$tmp/collection" &&
                   timeout --kill-after=10 "$run_seconds" "$wine" "$@" \
                     </dev/null >"$tmp/out" 2>"$tmp/err"); } 2>&1) || status=$?
  end=$EPOCHREALTIME
  elapsed=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
  cpu=$(awk -v t="$times" 'BEGIN { split(t, f, " "); printf "%.6f", f[1] + f[2] }')
  return "$status"
}

new_sizes() {
  (cd "$tmp/collection" && stat -c %s music.dx music.cd music.sg | tr '\n' ' ')
}

# One conversion and one floor run; each must leave the new files complete,
# or it measured something else.
expected_sizes=
convert_run() {
  sync
  wine_run "$convert" --quiet music.alb || fail "zelvo-convert.exe failed: $(cat "$tmp/err")"
  [ "$(cat "$tmp/out")" = "music.alb: klaar (1000 albums, 12000 songs)" ] ||
    fail "zelvo-convert.exe printed: $(cat "$tmp/out" "$tmp/err")"
  [ -z "$expected_sizes" ] || [ "$(new_sizes)" = "$expected_sizes" ] ||
    fail "the conversion left new files of $(new_sizes)bytes, not $expected_sizes"
}
floor_run() {
  sync
  wine_run "$floor" . || fail "zelvo-floor.exe failed: $(cat "$tmp/err")"
  [ "$(new_sizes)" = "$expected_sizes" ] ||
    fail "the floor left new files of $(new_sizes)bytes where the conversion leaves $expected_sizes"
}

wine_run "$floor" --generate . || fail "zelvo-floor.exe --generate failed: $(cat "$tmp/err")"
# Warm-up, which also fills the page cache: each once, untimed.
convert_run
expected_sizes=$(new_sizes)
floor_run

audit_status=0
wine_run "$floor" --audit . || audit_status=$?
[ "$audit_status" -le 1 ] || fail "zelvo-floor.exe --audit failed: $(cat "$tmp/err")"
cat "$tmp/out"
echo

# What Wine's start of a process adds to both times, and what the command's
# start adds to a program of the C library alone.
starts=()
floor_starts=()
version_start() {
  wine_run "$convert" --version || fail "zelvo-convert.exe --version failed: $(cat "$tmp/err")"
  starts+=("$elapsed")
}
for r in 1 2 3 4 5 6 7 8 9; do
  ((r % 2 == 1)) || version_start
  wine_run "$start_floor" || fail "zelvo-start-floor.exe failed: $(cat "$tmp/err")"
  floor_starts+=("$elapsed")
  ((r % 2 == 0)) || version_start
done

converts=()
floors=()
converts_cpu=()
floors_cpu=()
for ((r = 0; r < reps; r++)); do
  if ((r % 2 == 0)); then
    convert_run; converts+=("$elapsed"); converts_cpu+=("$cpu")
    floor_run; floors+=("$elapsed"); floors_cpu+=("$cpu")
  else
    floor_run; floors+=("$elapsed"); floors_cpu+=("$cpu")
    convert_run; converts+=("$elapsed"); converts_cpu+=("$cpu")
  fi
  echo "pair $((r + 1)) of $reps: convert $(awk -v c="${converts[r]}" -v f="${floors[r]}" \
    'BEGIN { printf "%.1f ms, floor %.1f ms", c * 1e3, f * 1e3 }')"
done
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

median() {  # VALUES...
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.6f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratios=()
net_ratios=()
cpu_ratios=()
start=$(median "${starts[@]}")
floor_start=$(median "${floor_starts[@]}")
for ((r = 0; r < reps; r++)); do
  ratios+=("$(awk -v c="${converts[r]}" -v f="${floors[r]}" 'BEGIN { printf "%.6f", c / f }')")
  net_ratios+=("$(awk -v c="${converts[r]}" -v f="${floors[r]}" -v s="$start" \
    'BEGIN { printf "%.6f", (c - s) / (f - s) }')")
  cpu_ratios+=("$(awk -v c="${converts_cpu[r]}" -v f="${floors_cpu[r]}" 'BEGIN { printf "%.6f", c / f }')")
done
ratio=$(median "${ratios[@]}")
range() {  # VALUES...: the median with the lowest and the highest
  printf '%s\n' "$@" | sort -g |
    awk -v m="$(median "$@")" '{ v[NR] = $1 } END { printf "%.3f [%.2f, %.2f]", m, v[1], v[NR] }'
}

echo
echo "Time of a process, median of $reps (ratio: median of the ratios pair by pair, [min, max]):"
awk -v c="$(median "${converts[@]}")" -v f="$(median "${floors[@]}")" -v r="$(range "${ratios[@]}")" \
    -v cc="$(median "${converts_cpu[@]}")" -v fc="$(median "${floors_cpu[@]}")" \
    -v rc="$(range "${cpu_ratios[@]}")" -v s="$start" -v n="$(median "${net_ratios[@]}")" \
    -v fs="$floor_start" 'BEGIN {
  printf "  %-8s %12s %12s %22s\n", "", "convert ms", "floor ms", "convert/floor"
  printf "  %-8s %12.1f %12.1f %22s\n", "elapsed", c * 1e3, f * 1e3, r
  printf "  %-8s %12.1f %12.1f %22s\n", "CPU", cc * 1e3, fc * 1e3, rc
  printf "  Wine starting a process (zelvo-convert.exe --version): %.1f ms of each; without it %.3f\n", s * 1e3, n
  printf "  a program of the C library alone (zelvo-start-floor.exe) starts in %.1f ms: the command adds %.1f\n", fs * 1e3, (s - fs) * 1e3
}'
echo "load average at the end $load_end"

echo
echo "Targets:"
met=0
target() {  # MET TEXT
  if [ "$1" = 1 ]; then echo "  [met   ] $2"; else echo "  [MISSED] $2"; met=1; fi
}
target "$((audit_status == 0))" "OS calls on Windows: 3 per song and 9 per album, every pass; the floor's the same"
target "$(awk -v r="$ratio" -v m="$max_ratio" 'BEGIN { print (r <= m) ? 1 : 0 }')" \
  "convert/floor under Wine: $(printf '%.3f' "$ratio") (at most $max_ratio)"
exit "$met"
