#!/usr/bin/env bash
# The least-squares search of u3start against MIGRAD from the same starts,
# on synthetic levels with several minima: a bent molecule's K = 0 levels,
# v <= 8, at N = 50, made by u3fit from P11 = 520, P23 = -11.5 and
# P46 = 0.0008 (examples/generate-levels.sh: rounded to 0.01, with Gaussian
# noise of their uncertainties), fitted with those three free. The levels
# hold the physical minimum, its mirror with the other sign of P11 and
# plain local minima.
#
# Prints, from K starts drawn as u3start draws them (seed SEED), for GSL's
# solver (u3start's), Ceres' Levenberg–Marquardt on the same residuals and
# MIGRAD (u3fit): the fraction of starts that end at the lowest minimum and
# the evaluations per start; then the distinct minima of u3start --search
# K and its wall time on one core and on all.
#
#   bench/search.sh [build-dir]   (default build-release; K=32 SEED=1 by default;
#                                  NO_BUILD=1 runs what the build directory holds)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
starts=${K:-32}
seed=${SEED:-1}

scripts/setup.sh bench
[ -n "${NO_BUILD:-}" ] || scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DU3_BENCH_CERES=ON >/dev/null
bin=$(cd "$build" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/minuit_u3_fit.inp" <<'END'
&inp0 bent = T, dtfl = 'levels.dat' /
&inp1 n2 = 50, lmax = 0, vmax = 8, eminl = F /
&inp2 iprint = 0 /
END
cat > "$work/truth.txt" <<'END'
1 'P11' 520.0 0
4 'P23' -11.5 0
13 'P46' 0.0008 0
END
cat > "$work/commands.txt" <<'END'
synthetic bent levels, N = 50
1 'P11' 400.0 2.0
4 'P23' -10.0 0.5
13 'P46' 0.0 0.0001

MIGRAD
EXIT
END
U3FIT=$bin/fit/u3fit examples/generate-levels.sh "$work" >/dev/null

echo "== the same $starts starts (seed $seed): GSL (u3start), Ceres, MIGRAD (u3fit)"
"$bin/bench/bench_search_starts" "$work" "$starts" "$seed" "$bin/fit/u3fit"

cores=$(nproc)
for threads in 1 "$cores"; do
  echo "== u3start --search $starts on $threads thread(s)"
  start=$(date +%s%N)
  (cd "$work" && "$bin/start/u3start" --commands commands.txt --search "$starts" --seed "$seed" --threads "$threads" \
     --format csv > "search-$threads.csv")
  end=$(date +%s%N)
  echo "wall time: $(((end - start) / 1000000)) ms"
done
echo "== the distinct minima (kind, chi2, chi2/dof, class, starts, median evaluations, P11, P23, P46)"
awk -F, '$1 == "search" { print $4, $5, $6, $7, $8, $9, $12, $21 }' "$work/search-1.csv"
cmp -s "$work/search-1.csv" "$work/search-$cores.csv" && echo "the listings on 1 and $cores threads are the same"
