#!/usr/bin/env bash
# Builds every fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for the given number of seconds
# (default 10) on a copy of its seed corpus. A finding leaves its input in
# fuzz/out/<target>/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
need=()
command -v clang++ >/dev/null 2>&1 || need+=(clang)
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" >/dev/null
fi
scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DU3_FUZZ=ON >/dev/null
targets=$(sed -n 's/^u3_fuzz_target(\([a-z_]*\).*/\1/p' fuzz/CMakeLists.txt)
cmake --build build-fuzz -j"$(nproc)" --target $targets
status=0
for t in $targets; do
  corpus=fuzz/corpus/${t%_fuzz}
  work=fuzz/out/$t
  mkdir -p "$work/corpus"
  cp -n "$corpus"/* "$work/corpus/" 2>/dev/null || true
  echo "== $t for ${seconds}s"
  if ! (cd "$work" && "../../../build-fuzz/fuzz/$t" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -print_final_stats=1 corpus 2>&1 | grep -E 'stat::number_of_executed_units|stat::new_units_added|Done|ERROR|SUMMARY|invariant' ); then
    status=1
  fi
  if ls "$work"/crash-* "$work"/timeout-* "$work"/leak-* >/dev/null 2>&1; then
    echo "finding in $work"; status=1
  fi
done
exit $status
