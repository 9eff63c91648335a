#!/usr/bin/env bash
# Installs what the build (GSL for u3start's least squares), the tests and
# the scripts (u3plot draws with matplotlib, u3select tests with scipy,
# the module u3bend builds on pybind11 and is tested with pytest),
# u3campaign runs its fits with
# GNU parallel or on Slurm, whose test starts a one-node cluster of
# slurm-wlm and munge) need from Debian packages, when it is missing; with
# the argument "bench" also what the benchmarks in bench/ use (GNU time for
# peak memory, scipy and Ceres as peers).
set -euo pipefail
extra=()
[ "${1:-}" = bench ] && extra=(time libceres-dev)
need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v make >/dev/null 2>&1 || need+=(make)
for pkg in ccache libopenblas-dev liblapack-dev libgsl-dev libfmt-dev libgtest-dev python3 python3-matplotlib python3-numpy python3-pil python3-scipy python3-pytest pybind11-dev parallel slurm-wlm munge "${extra[@]}"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "installing: ${need[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" >/dev/null
fi
