#!/usr/bin/env bash
# The minimiser beside its peer, Debian's python3-iminuit, on ten problems:
# Rosenbrock, Wood, Powell's quartic, the helical valley, Goldstein-Price
# from two starts, a degree-9 polynomial fit (10 parameters), ten Gaussian
# peaks (30 parameters) and a Gaussian whose width is limited to (0, 10) with
# its best width at 9.79 and at 9.99. Prints, side by side, the calls of
# MIGRAD, HESSE and MINOS, the minima, the parabolic and MINOS errors, and how
# far HESSE run alone at the minimum is from a fourth-order difference
# Hessian. The peer is installed here when missing (it is a companion of this
# benchmark only; nothing else needs it); without it our side alone is shown.
#
#   bench/minimiser_peer.sh [build-dir]   (default: build-release, the benchmarks' Release build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}

scripts/setup.sh bench
python=/usr/bin/python3
if ! "$python" -c 'import iminuit' >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-iminuit >/dev/null; } ||
    echo "python3-iminuit could not be installed: our side only"
fi
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
"$python" bench/minimiser_peer.py "$(cd "$build" && pwd)/bench/bench_minimiser_peer"
