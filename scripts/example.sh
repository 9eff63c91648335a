#!/usr/bin/env bash
# Builds the two programs the examples run and runs them: a spectrum of the
# model Hamiltonian, then a small fit (the linear example; pass "bent" for
# the bent one). The tests and benchmarks are left to scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== building u3levels and u3fit in build/" >&2
scripts/build.sh build -- u3levels u3fit >/dev/null
case=${1:-linear}
echo "== u3levels < examples/u3levels.in   (N = 10, l = 0, levels from the lowest, eps = 1.0, xi = 0.5)"
build/model/u3levels < examples/u3levels.in
echo
echo "== u3fit < commands.txt   in examples/fit-$case"
(cd "examples/fit-$case" && ../../build/fit/u3fit < commands.txt)
