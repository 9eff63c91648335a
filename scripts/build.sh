#!/usr/bin/env bash
# Configures and builds into the given directory (default: build) with any
# extra CMake options, and after "--" only the targets named there:
#   scripts/build.sh build-asan -DU3_SANITIZE=ON
#   scripts/build.sh build -- u3levels u3fit
set -euo pipefail
cd "$(dirname "$0")/.."
"$PWD/scripts/setup.sh"
dir=${1:-build}
shift || true
options=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  options+=("$1")
  shift
done
[ $# -gt 0 ] && shift
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
jobs=$(nproc 2>/dev/null || echo 2)
# A compiler cache, when the machine has one, makes rebuilds of unchanged
# sources (other checkouts, the second build type) nearly free.
launcher=()
# Paths are hashed relative to the checkout, so that another clone of the
# same sources finds the objects this one compiled.
if command -v ccache >/dev/null 2>&1; then
  cache="env;CCACHE_BASEDIR=$PWD;CCACHE_NOHASHDIR=true;ccache"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER="$cache" -DCMAKE_C_COMPILER_LAUNCHER="$cache")
fi
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${options[@]}" >/dev/null
cmake --build "$dir" -j"$jobs" "${targets[@]}"
