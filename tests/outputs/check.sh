#!/usr/bin/env bash
# Runs the shipped examples and a chi-square evaluation at every print level
# through the built programs and compares what they print (standard output,
# error stream and exit status) with the copies kept in expected/, byte for
# byte. Refactorings of the engine must leave every copy unchanged.
#
#   tests/outputs/check.sh BUILD_DIR            compare (status 1 on a difference)
#   tests/outputs/check.sh BUILD_DIR --record   rewrite the expected copies
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: check.sh BUILD_DIR [--record]}" && pwd)
record=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/got"

# run NAME DIR PROGRAM INPUT: PROGRAM in DIR with INPUT on standard input;
# its output, error stream and status into got/NAME.
run() {
  local name=$1 dir=$2 program=$3 input=$4 status=0
  (cd "$dir" && "$program" <"$input" >"$work/out" 2>"$work/err") || status=$?
  {
    cat "$work/out"
    echo "==== error stream"
    cat "$work/err"
    echo "==== status $status"
  } >"$work/got/$name"
}

for program in u3levels u3states u3tridiag; do
  run "$program" "$root/examples" "$build/model/$program" "$root/examples/u3levels.in"
done

for case in linear bent; do
  dir="$work/fit-$case"
  cp -r "$root/examples/fit-$case" "$dir"
  run "fit-$case" "$dir" "$build/fit/u3fit" "$dir/commands.txt"
done

# One evaluation (and the final one, IFLAG 3) of each case at every print
# level, with every term of the Hamiltonian present and states mixed enough
# for the assignment to scale.
for case in linear bent; do
  for level in -1 0 1 2 3 4 5; do
    dir="$work/chisqre-$case-$level"
    mkdir "$dir"
    cp "$here/chisqre/levels-$case.dat" "$dir/levels.dat"
    sed "s/@IPRINT@/$level/" "$here/chisqre/$case.inp" >"$dir/minuit_u3_fit.inp"
    run "chisqre-$case-$level" "$dir" "$build/fit/u3fit" "$here/chisqre/commands-$case.txt"
  done
done

if [ "$record" = --record ]; then
  rm -rf "$here/expected"
  cp -r "$work/got" "$here/expected"
  echo "recorded $(ls "$here/expected" | wc -l) outputs"
  exit 0
fi
if diff -r "$here/expected" "$work/got" >"$work/diff"; then
  echo "$(ls "$work/got" | wc -l) outputs unchanged"
else
  head -n 200 "$work/diff"
  echo "outputs differ from tests/outputs/expected"
  exit 1
fi
