#!/usr/bin/env bash
# The blocks of one evaluation side by side: the linear example's
# Hamiltonian at N = 300, blocks l = 0 … 3 (P11 675, P21 −2, P22 2.5,
# P23 −1.92), two CALL FCN 4, timed pinned to one core (taskset -c 0) and
# to two (taskset -c 0,1), the best of RUNS runs each (default 3, taken in
# turns so that both see the same load), with the two reports compared
# byte for byte. At N = 300 every block needs hundreds of assignment
# trials, so the evaluation is worth sharing out; the goal is two cores in
# at most 0.55 of one core's time.
#
#   bench/fit_threads.sh [build-dir]   (default: build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
scripts/setup.sh bench
[ -n "${NO_BUILD:-}" ] || scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
u3fit=$(cd "$build" && pwd)/fit/u3fit

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/fit-linear/levels.dat "$work/"
cat > "$work/minuit_u3_fit.inp" <<'INP'
&inp0 bent = F, dtfl = 'levels.dat' /
&inp1 n2 = 300, lmax = 3, vmax = 10, eminl = F /
&inp2 iprint = 0 /
INP
{
  echo "Blocks side by side"
  printf "%s\n" "1 'P11' 675.0 0" "2 'P21' -2.0 0" "3 'P22' 2.5 0" "4 'P23' -1.92 0"
  for k in 5 6 7 8 9 10 11 12 13 14; do echo "$k 'P$k' 0.0 0"; done
  echo
  echo "CALL FCN 4"
  echo "CALL FCN 4"
  echo "EXIT"
} > "$work/commands.txt"

run() {  # run LABEL COMMAND…: wall seconds of one run; its CHI2 lines kept
  local label=$1
  shift
  local start end
  start=$(date +%s.%N)
  (cd "$work" && "$@" "$u3fit" < commands.txt > "out-$label.txt")
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
runs=${RUNS:-3}
one=1e300
two=1e300
for _ in $(seq "$runs"); do
  one=$(awk -v a="$one" -v b="$(run one taskset -c 0)" 'BEGIN { print (b < a) ? b : a }')
  two=$(awk -v a="$two" -v b="$(run two taskset -c 0,1)" 'BEGIN { print (b < a) ? b : a }')
done
printf "u3fit, N = 300, lmax = 3, two evaluations, best of %d\n" "$runs"
printf "  one core    %8.2f s\n" "$one"
printf "  two cores   %8.2f s   ratio %.2f (goal <= 0.55)\n" "$two" "$(awk -v a="$two" -v b="$one" 'BEGIN { print a / b }')"
if cmp -s "$work/out-one.txt" "$work/out-two.txt"; then
  echo "  reports identical byte for byte:"
  grep 'CHI2 =' "$work/out-two.txt" | sed 's/^/    /'
else
  echo "  reports DIFFER" >&2
  exit 1
fi
