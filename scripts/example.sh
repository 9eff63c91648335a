#!/usr/bin/env bash
# Builds the programs and runs the shipped examples: a spectrum of the model
# Hamiltonian and a small fit.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build >/dev/null
bin=build
echo "== u3levels: block N = 10, l = 0, levels from the lowest, eps = 1.0, xi = 0.5"
if [ -x "$bin/model/u3levels" ]; then
  "$bin/model/u3levels" < examples/u3levels.in
fi
if [ -x "$bin/fit/u3fit" ] && [ -d examples/fit-linear ]; then
  echo "== u3fit: the linear example (examples/fit-linear)"
  (cd examples/fit-linear && "../../$bin/fit/u3fit" < commands.txt)
fi
