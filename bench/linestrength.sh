#!/usr/bin/env bash
# Times linestrength on two states of dimension 10^6 and reports its peak
# memory. The states are written here: the lower block (N, l) = (1999999, 0)
# and the upper block (1999999, 1) both have dimension 10^6.
#
#   bench/linestrength.sh [build-dir]   (default: build-release, the benchmarks' Release build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
scripts/setup.sh bench
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
prog=$(realpath "$build/linestrength/linestrength")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
N=1999999
# Components of smooth, non-trivial size with full-length decimal texts.
awk -v N=$N 'BEGIN { print N, 0, 1000000; for (i = 1; i <= 1000000; i++) printf "%.19e\n", sin(0.001 * i) / 707.1 }' >"$work/lower.st"
awk -v N=$N 'BEGIN { print N, 1, 1000000; for (i = 1; i <= 1000000; i++) printf "%.19e\n", cos(0.0007 * i) / 707.1 }' >"$work/upper.st"

cd "$work"
echo "linestrength, two states of dimension 10^6 (N = $N, l = 0 and 1)"
for run in 1 2 3; do
  TIMEFORMAT="  run $run: %R s wall, %U s user, %S s system"
  { time { out=$(printf 'upper.st lower.st\n' | "$prog"); }; } 2>&1
done
echo "  M^2 = $out"
if [[ -x /usr/bin/time ]]; then
  printf 'upper.st lower.st\n' | /usr/bin/time -v "$prog" 2>"$work/time.txt" >/dev/null
  awk -F': ' '/Maximum resident set size/ { printf "  peak memory: %.1f MB\n", $2 / 1024 }' "$work/time.txt"
else
  echo "  peak memory: /usr/bin/time not available"
fi
