#!/usr/bin/env bash
# Builds every fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for the given number of seconds
# (default 10) on a copy of its seed corpus, one after the other. A finding
# leaves its input in fuzz/out/<target>/, prints the end of the target's log
# (fuzz/out/<target>/run.log) and fails the script.
#
#   fuzz/run.sh          # 10 s per target, as CI runs it
#   fuzz/run.sh 600      # a longer run by hand
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}

install() {
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "installing: $*"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$@" >/dev/null
}
scripts/setup.sh
command -v clang++ >/dev/null 2>&1 || install clang
# libFuzzer and the sanitizer runtimes come with the compiler-rt package of
# the installed clang's version.
major=$(clang++ -dumpversion | cut -d. -f1)
dpkg -s "libclang-rt-$major-dev" >/dev/null 2>&1 || install "libclang-rt-$major-dev"

targets=$(sed -n 's/^u3_fuzz_target(\([a-z_]*\).*/\1/p' fuzz/CMakeLists.txt)
# Through build.sh, so that the compiler cache serves a rebuild.
# shellcheck disable=SC2086
CC=clang CXX=clang++ scripts/build.sh build-fuzz -DU3_FUZZ=ON -DU3_BENCH=OFF -- $targets
status=0
for t in $targets; do
  work=fuzz/out/$t
  mkdir -p "$work/corpus"
  cp -n "fuzz/corpus/${t%_fuzz}"/* "$work/corpus/" 2>/dev/null || true
  # A target may have a dictionary of the words of its input, fuzz/<name>.dict.
  dict=()
  [ -f "fuzz/${t%_fuzz}.dict" ] && dict=(-dict="../../${t%_fuzz}.dict")
  echo "== $t for ${seconds}s"
  if (cd "$work" && "../../../build-fuzz/fuzz/$t" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -print_final_stats=1 "${dict[@]}" corpus >run.log 2>&1); then
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$work/run.log" || true
  else
    tail -n 60 "$work/run.log"
    status=1
  fi
  if ls "$work"/crash-* "$work"/timeout-* "$work"/leak-* "$work"/oom-* >/dev/null 2>&1; then
    echo "finding in $work"
    status=1
  fi
done
exit $status
