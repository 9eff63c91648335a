#!/usr/bin/python3
"""The walk-through of docs/python.md: the water-like example fitted, predicted and drawn from Python.

Run with the module on the path (PYTHONPATH=build/python); draws water-levels.png in --out.
"""

import argparse
import pathlib

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (after the backend)
import numpy as np  # noqa: E402

import u3bend  # noqa: E402

WATER = pathlib.Path(__file__).resolve().parent.parent / "water-bend"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--out", default=".", help="the folder of the picture (default: here)")
    out = pathlib.Path(parser.parse_args().out)

    # 1. The model: the K = 0 levels of N = 44 near the water-like minimum.
    levels = u3bend.levels(44, 0, 1600.0, 0.8)
    print("model levels, K = 0:", np.round(levels[:4] - levels[0], 2))

    # 2. A fit: the levels file and configuration of the example, the
    #    command stream run as u3fit runs it. Nothing is written.
    fit = u3bend.Fit.from_files(str(WATER / "minuit_u3_fit.inp"))
    results = fit.run((WATER / "commands.txt").read_text())
    print(results)
    print("chi2 at the minimum:", fit.chi2(results.values))
    print("residuals / sigma:", np.round(fit.residuals(results.values), 3))

    # 3. Predictions of the blocks K = 0, 1, 2 with their 1-sigma
    #    uncertainties; extrapolated levels lie beyond what the fit saw.
    table = u3bend.predict(results, lmax=2, vmax=6, scale_errors=True)
    for row in table:
        flag = " (extrapolated)" if row.extrapolated else ""
        print(f"K = {row.l}  v = {row.label}  {row.energy:10.2f} +- {row.sigma:.2f}{flag}")

    # 4. A picture: the predicted levels of each K, the fitted ones filled.
    fig, ax = plt.subplots(figsize=(5, 4))
    for K in range(3):
        block = table[table.l == K]
        seen = ~block.extrapolated
        ax.errorbar(np.full(seen.sum(), K), block.energy[seen], yerr=block.sigma[seen], fmt="o", color="C0")
        ax.errorbar(np.full((~seen).sum(), K), block.energy[~seen], yerr=block.sigma[~seen], fmt="o",
                    mfc="none", color="C1")
    ax.set_xlabel("K")
    ax.set_ylabel("energy / cm$^{-1}$")
    ax.set_xticks(range(3))
    fig.tight_layout()
    fig.savefig(out / "water-levels.png")


if __name__ == "__main__":
    main()
