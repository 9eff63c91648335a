#!/usr/bin/env bash
# Times linestrength on two states of dimension 10^6 and reports its peak
# memory. The states are written here: the lower block (N, l) = (1999999, 0)
# and the upper block (1999999, 1) both have dimension 10^6.
#
#   bench/linestrength.sh [path/to/linestrength]   (default: build/linestrength/linestrength)
set -euo pipefail
cd "$(dirname "$0")/.."
prog=$(realpath "${1:-build/linestrength/linestrength}")
[[ -x $prog ]] || { echo "no program at $prog; build it first (scripts/build.sh)" >&2; exit 1; }

# GNU time gives the peak resident set; install it when it is missing.
if [[ ! -x /usr/bin/time ]]; then
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    apt-get install -y -qq time >/dev/null || true
  fi
fi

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
