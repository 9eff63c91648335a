#!/usr/bin/env bash
# Times u3predict's line list of a large pair of blocks: the model at
# N = 2000 with K = 0 and 1 (1001 and 1000 levels, about 10^6 lines), the
# list alone (the levels and their listing are timed apart and taken off).
#
#   bench/predict_lines.sh [build-dir]   (default: build-release, the benchmarks' Release build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
scripts/setup.sh bench
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
prog=$(realpath "$build/predict/u3predict")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
model=(--model 1000 0.5 --n2 2000 --lmax 1 --format csv --quiet)
echo "u3predict --lines, model at N = 2000, K = 0 and 1"
TIMEFORMAT="  levels alone: %R s wall"
{ time "$prog" "${model[@]}" >/dev/null; } 2>&1
for run in 1 2 3; do
  TIMEFORMAT="  run $run, levels and lines: %R s wall, %U s user"
  { time "$prog" "${model[@]}" --lines lines.csv >/dev/null; } 2>&1
done
echo "  $(($(wc -l <lines.csv) - 1)) lines"
