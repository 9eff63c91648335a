#!/usr/bin/env bash
# The install: cmake --install into a temporary prefix, then the shipped
# examples run from there alone, with PATH holding only the prefix's bin and
# the system's. The programs print what the build tree's print
# (tests/outputs/expected), and the scripts run the programs beside them.
#
#   tests/install/install_test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
expected=$here/../outputs/expected
build=$(cd "${1:?usage: install_test.sh BUILD_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
  echo "install test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log"
  fail "cmake --install failed"
}
for file in bin/u3fit bin/u3levels bin/u3states bin/u3tridiag bin/linestrength bin/u3predict \
            bin/u3start bin/u3plot bin/u3campaign bin/u3common.py \
            share/doc/u3bend/README.md share/doc/u3bend/docs/scripts.md \
            share/doc/u3bend/examples/fit-linear/commands.txt; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ -x "$prefix/bin/u3campaign" ] || fail "bin/u3campaign is not executable"

# in_prefix DIR COMMAND...: COMMAND in DIR with a bare environment whose
# PATH leads to the prefix and the system only.
in_prefix() {
  local dir=$1
  shift
  (cd "$dir" && env -i HOME="$work/home" PATH="$prefix/bin:/usr/bin:/bin" LANG=C.UTF-8 "$@")
}
mkdir "$work/home" "$work/run"
examples=$prefix/share/doc/u3bend/examples
cp -r "$examples/." "$work/run/"

# same NAME COMMAND...: the command's output and status are the kept copy's.
same() {
  local name=$1 status=0
  shift
  in_prefix "$@" >"$work/out" 2>"$work/err" || status=$?
  {
    cat "$work/out"
    echo "==== error stream"
    cat "$work/err"
    echo "==== status $status"
  } >"$work/got"
  diff "$expected/$name" "$work/got" >"$work/diff" || {
    head -n 40 "$work/diff"
    fail "$name run from the prefix differs from tests/outputs/expected/$name"
  }
}
same u3levels "$work/run" sh -c 'u3levels < u3levels.in'
same fit-linear "$work/run/fit-linear" sh -c 'u3fit < commands.txt'

# A campaign of one fit: u3campaign runs u3fit, and u3predict on its results.
in_prefix "$work" u3campaign run run/fit-linear campaign --n2 40 >"$work/out" 2>&1 || {
  cat "$work/out"
  fail "u3campaign run failed from the prefix"
}
# The run has a chi-square (u3fit ran) and a class (u3predict ran).
python3 -c '
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
sys.exit(not (len(rows) == 1 and rows[0]["chi2"] and rows[0]["class"]))' "$work/campaign/campaign.csv" ||
  fail "campaign.csv has no fitted and classified run: $(cat "$work/campaign/campaign.csv")"
in_prefix "$work" u3plot chi2 campaign/campaign.csv --out chi2 >"$work/out" 2>&1 || {
  cat "$work/out"
  fail "u3plot chi2 failed from the prefix"
}
[ -s "$work/chi2.png" ] || fail "u3plot chi2 wrote no picture"
echo "installed into a temporary prefix; the examples, u3campaign and u3plot ran from there"
