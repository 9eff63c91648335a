#!/usr/bin/env bash
# The blocks of one evaluation side by side: the linear example's
# Hamiltonian at N = 300, blocks l = 0 … 3 (P11 675, P21 −2, P22 2.5,
# P23 −1.92), two CALL FCN 4, timed pinned to one core (taskset -c 0) and
# on every core, with the chi-square lines of both runs compared. At
# N = 300 every block needs hundreds of assignment trials, so the
# evaluation is worth sharing out.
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
cores=$(nproc)
one=$(run one taskset -c 0)
all=$(run all env)
printf "u3fit, N = 300, lmax = 3, two evaluations\n"
printf "  pinned to one core   %8.2f s\n" "$one"
printf "  on %d cores           %8.2f s   ratio %.2f (target <= 0.6)\n" "$cores" "$all" "$(awk -v a="$all" -v b="$one" 'BEGIN { print a / b }')"
if diff <(grep 'CHI2 =' "$work/out-one.txt") <(grep 'CHI2 =' "$work/out-all.txt") >/dev/null; then
  echo "  chi-square lines identical:"
  grep 'CHI2 =' "$work/out-all.txt" | sed 's/^/    /'
else
  echo "  chi-square lines DIFFER" >&2
  exit 1
fi
