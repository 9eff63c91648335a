#!/usr/bin/env bash
# The whole test suite: once in an optimised build, once more under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
scripts/build.sh build
(cd build && ctest --output-on-failure -j"$jobs")
# The benchmarks are not run under the sanitizers, so not built there.
scripts/build.sh build-asan -DU3_SANITIZE=ON -DU3_BENCH=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")
echo "all tests passed (optimised and sanitized builds)"
