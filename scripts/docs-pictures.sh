#!/usr/bin/env bash
# Draws the README's pictures of the worked example (examples/water-bend)
# into docs/pictures/: the fit's residuals, its levels with the predictions
# of u3predict for K = 0 ... 2 up to v = 16, their spacing, the correlation
# diagram of the example's block (N = 44, l = 0) with the fit's
# model-equivalent xi, the monodromy lattice of K = 0 ... 8, and the
# chi-square of a scan of N from 36 to 52 from three sets of start values
# by u3campaign. U3FIT and U3PREDICT name other programs than the build's.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build >/dev/null
u3fit=$(realpath "${U3FIT:-build/fit/u3fit}")
u3predict=$(realpath "${U3PREDICT:-build/predict/u3predict}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/water-bend/* "$work"
(cd "$work" && "$u3fit" < commands.txt > report.txt)
"$u3predict" "$work/fit.json" --lmax 2 --vmax 16 --format json > "$work/predictions.json"
scripts/u3plot residuals "$work/fit.json" --out "$work/residuals" >/dev/null
scripts/u3plot levels "$work/fit.json" "$work/predictions.json" --out "$work/levels" >/dev/null
scripts/u3plot spacing "$work/fit.json" "$work/predictions.json" --out "$work/spacing" >/dev/null
scripts/u3plot correlation "$work/fit.json" --out "$work/correlation" >/dev/null
scripts/u3plot monodromy "$work/fit.json" --kmax 8 --vmax 16 --u3predict "$u3predict" \
  --out "$work/monodromy" >/dev/null
printf "1 'P11' 550.0 5.0\n4 'P23' -12.0 0.5\n" > "$work/high.txt"
printf "1 'P11' 350.0 5.0\n4 'P23' -15.0 0.5\n" > "$work/low.txt"
scripts/u3campaign run examples/water-bend "$work/scan" --n2 36:52:4 --start base \
  --start high="$work/high.txt" --start low="$work/low.txt" --u3fit "$u3fit" >/dev/null
scripts/u3plot chi2 "$work/scan/campaign.csv" --out "$work/chi2" >/dev/null
mkdir -p docs/pictures
for picture in residuals levels spacing correlation monodromy chi2; do
  cp "$work/$picture.png" "docs/pictures/.$picture.png.tmp"
  mv "docs/pictures/.$picture.png.tmp" "docs/pictures/$picture.png"
done
echo "wrote docs/pictures/{residuals,levels,spacing,correlation,monodromy,chi2}.png"
