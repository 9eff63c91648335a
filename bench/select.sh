#!/usr/bin/env bash
# The whole model selection of a 9-level data set: u3select on the worked
# example's levels (examples/water-bend: bent, K = 0, v = 0 ... 8) over 13
# values of N, sets of up to 5 free coefficients, two fits at a time.
# Goal: at most 10 minutes on 2 cores.
#
# Prints the wall and CPU time, the sets explored, the fits confirmed with u3fit
# and what was selected; the report stays in the work directory when
# KEEP=1.
#
#   bench/select.sh [build-dir]   (default build-release; N2=38:50 JOBS=2
#                                  MAX_FREE=5 by default; NO_BUILD=1 runs
#                                  what the build directory holds)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
n2=${N2:-38:50}
jobs=${JOBS:-2}
max_free=${MAX_FREE:-5}

scripts/setup.sh
[ -n "${NO_BUILD:-}" ] || scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
bin=$(cd "$build" && pwd)

work=$(mktemp -d)
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
# Wall time, and the CPU time of u3select and everything it ran: on a
# shared machine the CPU time over the cores is what an idle one would take.
TIMEFORMAT='wall time: %R s; CPU time: %U s user + %S s system'
time scripts/u3select examples/water-bend "$work/select" --n2 "$n2" --max-free "$max_free" --jobs "$jobs" --quiet \
  --u3fit "$bin/fit/u3fit" --u3start "$bin/start/u3start" --u3predict "$bin/predict/u3predict" > "$work/said.txt"
cat "$work/said.txt"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
[ -z "${KEEP:-}" ] || echo "report: $work/select/report.md"
