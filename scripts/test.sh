#!/usr/bin/env bash
# The whole test suite: once in an optimised build, once more under
# AddressSanitizer and UndefinedBehaviorSanitizer. Each phase's time goes
# to standard error, so that CI's log shows where its time went.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
TIMEFORMAT="-- that phase took %R s (user %U s, system %S s)"
time scripts/build.sh build
time (cd build && ctest --output-on-failure -j"$jobs")
# The benchmarks are not run under the sanitizers, so not built there.
time scripts/build.sh build-asan -DU3_SANITIZE=ON -DU3_BENCH=OFF
time (cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")
echo "all tests passed (optimised and sanitized builds)"
