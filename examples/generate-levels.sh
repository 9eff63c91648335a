#!/usr/bin/env bash
# Writes the levels file of an example fit from known parameter values, with
# our own u3fit: every parameter constant at the value of <example>/truth.txt,
# one evaluation at print level 1, the calculated levels of every block read
# off the block reports. Each level up to the configuration's vmax and lmax
# gets an uncertainty (0.02 below 2000, 0.05 below 4000, 0.2 above), a
# Gaussian perturbation of that size from a fixed seed, and is rounded to
# 0.01; the reference level (0, 0) keeps its exact 0 with error 0, which the
# fit does not count. With NOISE=R (0.01: 1 %) the uncertainty is R times the
# level's energy instead, rounded to 0.01. Usage:
# examples/generate-levels.sh examples/fit-linear
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
example=$(cd "$1" && pwd)
u3fit=${U3FIT:-$here/build/fit/u3fit}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The example's configuration, at print level 1, with an empty levels file.
sed -e "s/dtfl *= *'[^']*'/dtfl = 'none.dat'/" -e 's/iprint *= *-\?[0-9]*/iprint = 1/' \
  "$example/minuit_u3_fit.inp" > "$work/minuit_u3_fit.inp"
echo 0 > "$work/none.dat"
lmax=$(sed -n 's/.*lmax *= *\([0-9]*\).*/\1/p' "$example/minuit_u3_fit.inp")
vmax=$(sed -n 's/.*vmax *= *\([0-9]*\).*/\1/p' "$example/minuit_u3_fit.inp")
{ echo "known parameters"; cat "$example/truth.txt"; echo; echo "EXIT"; } > "$work/commands"
(cd "$work" && "$u3fit" < commands > report)
# Calculated level lines: 7X, D15.8, 2X, "(", I3, I3, ")".
awk -v lmax="$lmax" -v vmax="$vmax" -v noise="${NOISE:-0}" '
  BEGIN { srand(20261216) }
  function gauss() { return sqrt(-2 * log(1 - rand())) * cos(6.283185307179586 * rand()) }
  /^ +-?[0-9]\.[0-9]+D[-+][0-9]+  \( *[0-9]+ +[0-9]+\)$/ {
    line = $0; gsub(/[()]/, " ", line); split(line, f, " ")
    e = f[1]; sub(/D/, "E", e); e += 0; a = f[2] + 0; b = f[3] + 0
    if (a > vmax || b > lmax || ((a, b) in seen)) next
    seen[a, b] = 1
    if (a == 0 && b == 0) { err = 0 } else {
      err = noise > 0 ? sprintf("%.2f", noise * (e < 0 ? -e : e)) + 0 : (e < 2000 ? 0.02 : (e < 4000 ? 0.05 : 0.2))
      e += err * gauss()
    }
    rows[++n] = sprintf("%12.2f %6.2f %4d %4d", e, err, a, b)
  }
  END { print n; for (i = 1; i <= n; ++i) print rows[i] }
' "$work/report" > "$example/levels.dat"
echo "wrote $(($(wc -l < "$example/levels.dat") - 1)) levels to $example/levels.dat"
