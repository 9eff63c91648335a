#!/usr/bin/env bash
# The eigen-solver routes of the model programs on their largest blocks,
# timed and measured, at eps = 1 and xi = 0.2, 0.5 and 1 (l = 0):
#
#   - all levels (u3tridiag options 1 and 2) at N = 6000 and 40000: dstevx
#     bisection, dsterf, dstemr and dsterf refined by dlarrj (the programs'
#     route), each against Sturm-count bisection in long double; the errors
#     in units of eps‖T‖ (eps = 2^-52), over all levels and over the lowest
#     ten (near 0 at xi = 1);
#   - all eigenpairs (u3states) at N = 6000: dstedc and dstemr (the programs'
#     route, without and with its try for relative accuracy), with their
#     residuals, orthogonality and workspace.
#
#   bench/model_solvers.sh [build-dir]   (default: build-bench-model, a Release build)
#
# N = 40000 takes some ten minutes of CPU per xi, most of it dstevx and the
# reference; QUICK=1 leaves it out. DSTEQR=1 adds dsteqr (some 20 s per xi)
# to the eigenpairs. BLAS runs on one thread (OPENBLAS_NUM_THREADS=1 unless
# set), so that the CPU times of the routes compare; the refinement and the
# reference use every core.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench-model}
scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target bench_model_levels bench_model_vectors >/dev/null
export OPENBLAS_NUM_THREADS=${OPENBLAS_NUM_THREADS:-1}

sizes="6000 40000"
[[ ${QUICK:-0} != 1 ]] || sizes=6000
pairs=dma
[[ ${DSTEQR:-0} != 1 ]] || pairs=qdma

echo "== all levels: error against long double bisection, in units of eps|T|"
for N in $sizes; do
  for xi in 0.2 0.5 1.0; do
    "$build/bench/bench_model_levels" "$N" 0 1.0 "$xi" xfrj
  done
done
echo
echo "== all eigenpairs at N = 6000 (dstemr+: dstemr trying for relative accuracy)"
for xi in 0.2 0.5 1.0; do
  "$build/bench/bench_model_vectors" 6000 0 1.0 "$xi" "$pairs"
done
