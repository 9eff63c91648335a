"""Our minimiser beside the peer (Debian's python3-iminuit) on ten problems.

    python3 minimiser_peer.py OURS

OURS is the bench_minimiser_peer program; its records (see its header) are
read and set beside the same steps made by the peer on the same functions:
MIGRAD (strategy 1, tolerance 0.1, UP = 1), HESSE, MINOS on every parameter,
and HESSE alone at our minimum from the definitions' steps. Without iminuit
only our side is shown.
"""
import math
import subprocess
import sys

import numpy as np

try:
    from iminuit import Minuit
except ImportError:
    Minuit = None


def noise(i, seed):
    """The same pseudo-noise as the C++ side (mean 0, variance 1)."""
    h = (i * 2654435761 + seed * 97531) & 0xFFFFFFFF
    return ((h + 0.5) / 4294967296.0 - 0.5) * math.sqrt(12.0)


def rosenbrock(x):
    return 100 * (x[1] - x[0] ** 2) ** 2 + (1 - x[0]) ** 2


def wood(x):
    return (100 * (x[1] - x[0] ** 2) ** 2 + (1 - x[0]) ** 2 + 90 * (x[3] - x[2] ** 2) ** 2 + (1 - x[2]) ** 2
            + 10.1 * ((x[1] - 1) ** 2 + (x[3] - 1) ** 2) + 19.8 * (x[1] - 1) * (x[3] - 1))


def powell(x):
    return ((x[0] + 10 * x[1]) ** 2 + 5 * (x[2] - x[3]) ** 2 + (x[1] - 2 * x[2]) ** 4
            + 10 * (x[0] - x[3]) ** 4)


def helical(x):
    if x[0] == 0:
        theta = math.copysign(0.25, x[1])
    else:
        theta = math.atan(x[1] / x[0]) / (2 * math.pi)
    if x[0] < 0:
        theta += 0.5
    r = math.sqrt(x[0] ** 2 + x[1] ** 2)
    return 100 * ((x[2] - 10 * theta) ** 2 + (r - 1) ** 2) + x[2] ** 2


def goldstein_price(p):
    x, y = p[0], p[1]
    a = 1 + (x + y + 1) ** 2 * (19 - 14 * x + 3 * x * x - 14 * y + 6 * x * y + 3 * y * y)
    b = 30 + (2 * x - 3 * y) ** 2 * (18 - 32 * x + 12 * x * x + 48 * y - 36 * x * y + 27 * y * y)
    return a * b


def polynomial_fit():
    t = np.array([-1.0 + 0.02 * i for i in range(101)])
    coef = [(-1.0 if k % 2 else 1.0) / (k + 1) for k in range(10)]
    y = np.polyval(coef[::-1], t) + 0.1 * np.array([noise(i, 1) for i in range(101)])

    def f(p):
        return float(np.sum(((y - np.polyval(np.asarray(p)[::-1], t)) / 0.1) ** 2))
    return f, [0.0] * 10, [0.1] * 10, [None] * 10


def gaussians(x, p):
    p = np.asarray(p).reshape(-1, 3)
    return np.sum(p[:, :1] * np.exp(-0.5 * ((x - p[:, 1:2]) / p[:, 2:3]) ** 2), axis=0)


def ten_peaks():
    truth, start, step = [], [], []
    for k in range(10):
        a, mu, w = 10.0 + 2.0 * k, 5.0 + 10.0 * k + 0.3 * (k % 3), 1.0 + 0.1 * k
        truth += [a, mu, w]
        start += [0.9 * a, mu + 0.2, 1.1 * w]
        step += [1.0, 0.1, 0.1]
    x = 0.25 * np.arange(401)
    y = gaussians(x, truth) + np.array([noise(i, 2) for i in range(401)])
    return (lambda p: float(np.sum((y - gaussians(x, p)) ** 2))), start, step, [None] * 30


def limited_width(best):
    x = -40.0 + np.arange(81)
    y = gaussians(x, [50.0, 0.0, best - 0.0235]) + np.array([noise(i, 3) for i in range(81)])
    return ((lambda p: float(np.sum((y - gaussians(x, p)) ** 2))), [40.0, 1.0, 8.0], [1.0, 0.1, 0.1],
            [None, None, (0.0, 10.0)])


def problems():
    """name -> (function, start, steps, limits), in the order of the C++ side."""
    return {
        "Rosenbrock": (rosenbrock, [-1.2, 1.0], [0.1] * 2, [None] * 2),
        "Wood": (wood, [-3.0, -1.0, -3.0, -1.0], [0.1] * 4, [None] * 4),
        "Powell quartic": (powell, [3.0, -1.0, 0.0, 1.0], [0.1] * 4, [None] * 4),
        "helical valley": (helical, [-1.0, 0.0, 0.0], [0.1] * 3, [None] * 3),
        "Goldstein-Price (0,-1)": (goldstein_price, [0.0, -1.0], [0.1] * 2, [None] * 2),
        "Goldstein-Price (-0.5,-0.5)": (goldstein_price, [-0.5, -0.5], [0.1] * 2, [None] * 2),
        "polynomial fit": polynomial_fit(),
        "ten peaks": ten_peaks(),
        "width 9.79 limited": limited_width(9.79),
        "width 9.99 limited": limited_width(9.99),
    }


def read_ours(program):
    """The records of our program, one dict per problem."""
    out = subprocess.run([program], check=True, capture_output=True, text=True).stdout
    result = []
    for line in out.splitlines():
        key, _, rest = line.partition(" ")
        if key == "problem":
            result.append({"name": rest})
            continue
        words = rest.split()
        if key == "migrad":
            result[-1]["migrad"] = int(words[0])
            result[-1]["fmin"] = float(words[1])
        elif key in ("singular", "hesse", "minos"):
            result[-1][key] = int(words[0])
        elif key == "alone":
            result[-1]["alone"] = int(words[0])
            result[-1]["alone_errors"] = [float(w) for w in words[1:]]
        else:
            result[-1][key] = [float(w) for w in words]
    return result


def minuit_for(f, x, steps, limits):
    m = Minuit(f, x)
    m.errordef = 1.0
    m.errors = steps
    m.limits = [lim if lim else (-math.inf, math.inf) for lim in limits]
    m.strategy = 1
    m.tol = 0.1
    return m


def run_peer(f, start, steps, limits, x_ours):
    n = len(start)
    maxcalls = 200 + 100 * n + 5 * n * n
    m = minuit_for(f, start, steps, limits)
    m.migrad(ncall=maxcalls)
    r = {"migrad": m.nfcn, "fmin": m.fval, "x": list(m.values)}
    calls = m.nfcn
    m.hesse()
    r["hesse"] = m.nfcn - calls
    r["parabolic"] = list(m.errors)
    calls = m.nfcn
    m.minos(ncall=maxcalls)
    r["minos"] = m.nfcn - calls
    r["minos_lower"] = [e.lower if e.lower_valid else math.nan for e in m.merrors.values()]
    r["minos_upper"] = [e.upper if e.upper_valid else math.nan for e in m.merrors.values()]
    a = minuit_for(f, x_ours, steps, limits)
    a.hesse()
    r["alone"] = a.nfcn
    r["alone_errors"] = list(a.errors)
    return r


def deviation(errors, exact):
    """Largest |error/exact - 1| in percent."""
    return 100 * max(abs(e / x - 1) for e, x in zip(errors, exact))


def crossing_difference(o, p):
    """Largest distance between the MINOS crossings (minimum + error) of
    both, in per cent of the peer's error, over the errors both found."""
    worst = 0.0
    for key in ("minos_lower", "minos_upper"):
        for xo, eo, xp, ep in zip(o["x"], o[key], p["x"], p[key]):
            if not (math.isnan(eo) or math.isnan(ep)):
                worst = max(worst, 100 * abs(xo + eo - xp - ep) / abs(ep))
    return worst


def cell(v, width=12):
    return f"{v:>{width}.5g}" if isinstance(v, float) else f"{v!s:>{width}}"


def main():
    ours = read_ours(sys.argv[1])
    table = problems()
    if Minuit is None:
        print("(python3-iminuit is not installed: our side only)")
    totals = {k: [0, 0] for k in ("migrad", "hesse", "minos", "alone")}
    worst_crossing = 0.0
    for o in ours:
        f, start, steps, limits = table[o["name"]]
        p = run_peer(f, start, steps, limits, o["x"]) if Minuit else None
        sides = [o] + ([p] if p else [])
        print(f"\n{o['name']}" + ("   (singular minimum)" if o["singular"] else ""))
        print(f"{'':28}" + "".join(cell(s) for s in ("ours", "peer")[:len(sides)]))
        for key, label in (("migrad", "MIGRAD calls"), ("fmin", "minimum F"), ("hesse", "HESSE calls"),
                           ("minos", "MINOS calls"), ("alone", "HESSE alone: calls")):
            print(f"{label:28}" + "".join(cell(s[key]) for s in sides))
        print(f"{'HESSE alone: off exact, %':28}"
              + "".join(cell(deviation(s["alone_errors"], o["exact"])) for s in sides))
        if p:
            difference = crossing_difference(o, p)
            print(f"{'MINOS crossings apart, %':28}{cell(difference)}")
            if not o["singular"]:
                worst_crossing = max(worst_crossing, difference)
        print("  par" + "".join(f"{h:>12}" for h in ("parabolic", "peer", "MINOS -", "peer", "MINOS +", "peer")))
        for i in range(len(o["x"])):
            row = [o["parabolic"][i], p["parabolic"][i] if p else math.nan, o["minos_lower"][i],
                   p["minos_lower"][i] if p else math.nan, o["minos_upper"][i],
                   p["minos_upper"][i] if p else math.nan]
            print(f"{i + 1:5d}" + "".join(cell(v) for v in row))
        for key in totals:
            for j, s in enumerate(sides):
                totals[key][j] += s[key]
    print("\nsummed calls" + "".join(cell(s) for s in ("ours", "peer")[:1 + (Minuit is not None)]))
    for key, label in (("migrad", "MIGRAD"), ("hesse", "HESSE"), ("minos", "MINOS"), ("alone", "HESSE alone")):
        print(f"{label:12}" + "".join(cell(totals[key][j]) for j in range(1 + (Minuit is not None))))
    if Minuit:
        print(f"MINOS crossings found by both, minimum not singular: at most {worst_crossing:.3g} % "
              "of the error apart")


if __name__ == "__main__":
    main()
