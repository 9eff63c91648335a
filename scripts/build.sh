#!/usr/bin/env bash
# Configures and builds into the given directory (default: build) with any
# extra CMake options: scripts/build.sh build-asan -DU3_SANITIZE=ON
set -euo pipefail
cd "$(dirname "$0")/.."
"$PWD/scripts/setup.sh"
dir=${1:-build}
shift || true
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j"$jobs"
