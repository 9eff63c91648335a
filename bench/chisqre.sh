#!/usr/bin/env bash
# Times one chi-square evaluation of the fit against the bare eigen-solves of
# its blocks and of their assignment trials (the floor) and against the same
# evaluation with dense dsyev in every block, for the cases listed in
# bench_chisqre.cpp; the linear example's Hamiltonian at N = 400, case (d),
# shows what a trial costs beyond its eigen-solve (eval/floor, aim <= 1.3).
# Takes about eleven minutes of CPU, most of it the dsyev evaluations of the
# scaled bent case at N = 2000; a text argument runs only the cases whose
# name contains it, e.g. bench/chisqre.sh build-release "(d)".
#
#   bench/chisqre.sh [build-dir] [text]   (default: build-release, the benchmarks' Release build)
#
# BLAS runs on one thread (OPENBLAS_NUM_THREADS=1 unless set): the times are
# CPU times, and spinning idle BLAS threads would count in them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
scripts/setup.sh bench
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
OPENBLAS_NUM_THREADS=${OPENBLAS_NUM_THREADS:-1} "$build/bench/bench_chisqre" "${2:-}"
