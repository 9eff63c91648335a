#!/usr/bin/env bash
# The cost of the Python module u3bend over the C++ it calls:
#  1. a call's overhead on a block of N = 1000 (levels, states,
#     Hamiltonian.block): the module's median time against the library's
#     own (bench_python_calls), goal below 5 %;
#  2. Fit.chi2(p) against running u3fit for one evaluation (CALL FCN 1) of
#     the shipped bent example, process and files included, goal 10x.
#
#   bench/python.sh [build-dir]   (default: build-release, the benchmarks' Release build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
scripts/setup.sh bench
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
OPENBLAS_NUM_THREADS=${OPENBLAS_NUM_THREADS:-1} PYTHONPATH="$build/python" \
  /usr/bin/python3 bench/python_overhead.py --build "$build" --source .
