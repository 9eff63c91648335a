#!/usr/bin/env bash
# Times the model spectrum programs as whole processes on their largest
# blocks against a bare dsterf call and against the same eigenvalue problems
# solved by numpy (dense) and scipy (tridiagonal), and prints each ratio
# ours / theirs (below 1: ours is faster). numpy and scipy are Debian's
# python3-numpy and python3-scipy, installed here when missing.
#
#   bench/model.sh [build-dir]     (default: build-release, the benchmarks' Release build)
#
# RUNS (default 3) sets how often each fast case runs; the best time counts;
# XI (default 0.5) sets xi; u3tridiag with all levels of N = 40000 (options
# 1 and 2) runs once at each xi of XI_ALL (default 0.2 0.5 1.0; at 1 the
# levels crowd near 0, the hardest case for the refinement), and so do its
# dsterf and scipy counterparts; QUICK=1 leaves them out. u3states writes to
# /dev/null and to a file. Each time is given as wall clock and
# as CPU (user + system); on a loaded machine the CPU times are the ones to
# compare, except that our parallel parts (u3states' text, u3tridiag's
# refinement) and numpy's threads show their gain in wall clock only.
# bench/model_solvers.sh measures the accuracy of the routes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-release}
runs=${RUNS:-3}

scripts/setup.sh bench
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
bin=$(cd "$build" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# best_time RUNS OUTPUT COMMAND... : "wall cpu", the best of RUNS runs of the
# command (stdin from $work/in, stdout to OUTPUT), in seconds. The callers
# read it through a process substitution, which may still be running when
# the next call starts: so nothing here is shared between calls (the times
# stay in a variable, the error output has a file of its own). A failed run
# is reported with its error output and ends the call with no result, and
# the caller's read, finding nothing, ends the script (set -e).
best_time() {
  local n=$1 output=$2 times="" t err status
  shift 2
  err=$(mktemp "$work/err.XXXXXX")
  local TIMEFORMAT='%3R %3U %3S'
  for ((r = 0; r < n; r++)); do
    t=$({ time "$@" <"$work/in" >"$output" 2>"$err"; } 2>&1) || {
      status=$?
      echo "bench/model.sh: $* (input: $(tr '\n' ' ' <"$work/in")) failed with status $status:" >&2
      { cat "$err"; sed '$d' <<<"$t"; } | sed 's/^/  /' >&2
      exit 1
    }
    times+=$t$'\n'
  done
  rm -f "$err"
  awk 'NR == 1 || $1 < w { w = $1 } NR == 1 || $2 + $3 < c { c = $2 + $3 } END { printf "%.3f %.3f\n", w, c }' <<<"${times%$'\n'}"
}

# peak_mb COMMAND... : the peak resident set of one run, in MB.
peak_mb() {
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f "%M" -o "$work/mem" "$@" <"$work/in" >/dev/null
    awk '{ printf "%.1f", $1 / 1024 }' "$work/mem"
  else
    echo "n/a"
  fi
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

# The comparisons need Debian's python with numpy and scipy (a python3 of
# another installation on PATH may lack them).
find_python() {
  python=""
  for p in /usr/bin/python3 python3; do
    if command -v "$p" >/dev/null && "$p" -c "import numpy, scipy" 2>/dev/null; then
      python=$p
      return
    fi
  done
}
find_python
if [[ -z $python ]]; then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  echo "installing python3-numpy python3-scipy"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-numpy python3-scipy >/dev/null
  find_python
fi
# compare KIND N l eps xi option repeats -> "wall cpu lowest" of the solver call
compare() { "$python" "$root/bench/model_compare.py" "$@"; }

eps=1.0
xi=${XI:-0.5}
echo "model spectrum programs, eps = $eps, xi = $xi, best of $runs runs, Release build in $build"
echo "times in seconds: wall / cpu (user + system)"
[[ -n $python ]] || echo "(python3 with numpy and scipy not found: no comparisons)"

# --- u3levels, N = 6000, l = 0, option 1 (dim 3001) ---
printf '6000\n0\n1\n%s\n%s\n' "$eps" "$xi" >"$work/in"
read -r w_lev c_lev < <(best_time "$runs" "$work/out" "$bin/model/u3levels")
mem=$(peak_mb "$bin/model/u3levels")
read -r w_ds c_ds _ < <("$bin/bench/bench_model_dsterf" 6000 0 "$eps" "$xi" "$runs")
read -r w_dsp c_dsp < <(best_time "$runs" /dev/null "$bin/bench/bench_model_dsterf" 6000 0 "$eps" "$xi" 1)
printf '2\n0\n1\n%s\n%s\n' "$eps" "$xi" >"$work/in"
read -r w_start c_start < <(best_time "$runs" /dev/null "$bin/model/u3levels")
echo
echo "u3levels N = 6000, l = 0, option 1 (dim 3001)"
echo "  u3levels, whole process           $w_lev / $c_lev   peak memory $mem MB"
echo "  bare dsterf call, in-process       $w_ds / $c_ds   u3levels / dsterf = $(ratio "$w_lev" "$w_ds") / $(ratio "$c_lev" "$c_ds")"
echo "  bare dsterf call, whole process    $w_dsp / $c_dsp   u3levels / dsterf = $(ratio "$w_lev" "$w_dsp") / $(ratio "$c_lev" "$c_dsp")"
echo "  process start (u3levels at N = 2)  $w_start / $c_start   (loading and starting OpenBLAS)"
if [[ -n $python ]]; then
  read -r w c _ < <(compare dense-levels 6000 0 "$eps" "$xi" 1 "$runs")
  echo "  numpy eigvalsh (dense), solver     $w / $c   u3levels / numpy = $(ratio "$w_lev" "$w") / $(ratio "$c_lev" "$c")"
  read -r w c _ < <(compare tri-levels 6000 0 "$eps" "$xi" 1 "$runs")
  echo "  scipy eigvalsh_tridiagonal         $w / $c   u3levels / scipy = $(ratio "$w_lev" "$w") / $(ratio "$c_lev" "$c")"
fi

# --- u3states, N = 6000 and 2000, l = 0, options 1 and 0 ---
for N in 6000 2000; do
  printf '%s\n0\n1\n%s\n%s\n' "$N" "$eps" "$xi" >"$work/in"
  dim=$((N / 2 + 1))
  lines=$((1 + dim * (dim + 1)))
  read -r w_st c_st < <(best_time "$runs" /dev/null "$bin/model/u3states")
  read -r w_stf c_stf < <(best_time "$runs" "$work/states.txt" "$bin/model/u3states")
  rm -f "$work/states.txt"
  mem=$(peak_mb "$bin/model/u3states")
  printf '%s\n0\n0\n%s\n%s\n' "$N" "$eps" "$xi" >"$work/in"
  read -r w_st0 c_st0 < <(best_time "$runs" /dev/null "$bin/model/u3states")
  echo
  echo "u3states N = $N, l = 0 (dim $dim)"
  echo "  option 1 ($lines lines) to /dev/null  $w_st / $c_st   peak memory $mem MB (all eigenvectors would be $(awk -v d="$dim" 'BEGIN { printf "%.1f", d * d * 8 / 1048576 }') MB)"
  echo "  option 1 to a file                       $w_stf / $c_stf"
  echo "  option 0 (the first run, dim + 2 lines) $w_st0 / $c_st0"
  if [[ -n $python ]]; then
    read -r w c _ < <(compare dense-states "$N" 0 "$eps" "$xi" 1 "$runs")
    echo "  numpy eigh (dense), solver          $w / $c   u3states / numpy = $(ratio "$w_st" "$w") / $(ratio "$c_st" "$c")"
    read -r w c _ < <(compare tri-states "$N" 0 "$eps" "$xi" 1 "$runs")
    echo "  scipy eigh_tridiagonal (MRRR)       $w / $c   u3states / scipy = $(ratio "$w_st" "$w") / $(ratio "$c_st" "$c") to /dev/null, $(ratio "$w_stf" "$w") / $(ratio "$c_stf" "$c") to a file   (target: at most 1)"
  fi
done

# --- u3tridiag, N = 40000, l = 0 (dim 20001) ---
echo
echo "u3tridiag N = 40000, l = 0 (dim 20001): options 0 and 10 by bisection, options 1 and 2 by dsterf and refinement"
for option in 0 10; do
  printf '40000\n0\n%s\n%s\n%s\n' "$option" "$eps" "$xi" >"$work/in"
  read -r w_tri c_tri < <(best_time "$runs" "$work/out" "$bin/model/u3tridiag")
  echo "  option $(printf '%-2s' "$option") ($(wc -l <"$work/out") lines, $runs run(s))  u3tridiag $w_tri / $c_tri"
  if [[ -n $python ]]; then
    read -r w c _ < <(compare tri-select 40000 0 "$eps" "$xi" "$option" "$runs")
    echo "             scipy eigvalsh_tridiagonal, bisection (stebz) $w / $c   u3tridiag / scipy = $(ratio "$w_tri" "$w") / $(ratio "$c_tri" "$c")"
  fi
done
# All levels, once each, at every xi of XI_ALL: against the bare dsterf
# call (in-process) and scipy's eigvalsh_tridiagonal (MRRR, dstemr).
if [[ ${QUICK:-0} != 1 ]]; then
  for xi_all in ${XI_ALL:-0.2 0.5 1.0}; do
    read -r w_ds c_ds _ < <("$bin/bench/bench_model_dsterf" 40000 0 "$eps" "$xi_all" 1)
    w_sp=""
    [[ -z $python ]] || read -r w_sp c_sp _ < <(compare tri-select 40000 0 "$eps" "$xi_all" 1 1)
    echo "  xi = $xi_all: bare dsterf call, in-process $w_ds / $c_ds"
    [[ -z $w_sp ]] || echo "             scipy eigvalsh_tridiagonal, MRRR (stemr) $w_sp / $c_sp"
    for option in 1 2; do
      printf '40000\n0\n%s\n%s\n%s\n' "$option" "$eps" "$xi_all" >"$work/in"
      read -r w_tri c_tri < <(best_time 1 "$work/out" "$bin/model/u3tridiag")
      line="  option $option ($(wc -l <"$work/out") lines)  u3tridiag $w_tri / $c_tri   / dsterf = $(ratio "$w_tri" "$w_ds") / $(ratio "$c_tri" "$c_ds") (target: at most 1.5)"
      [[ -z $w_sp ]] || line="$line   / scipy = $(ratio "$w_tri" "$w_sp") / $(ratio "$c_tri" "$c_sp") (target: at most 1)"
      echo "$line"
    done
  done
fi
if [[ -n $python ]]; then
  echo
  echo "numpy and scipy: the solver call alone (interpreter start, import and matrix outside the timing); numpy's dense"
  echo "solvers may use several threads, so their cpu can exceed their wall time."
fi
