"""The eigenvalue problems of bench/model.sh solved with numpy and scipy.

    python3 model_compare.py KIND N l eps xi [option] [repeats]

KIND is one of
  dense-levels    numpy.linalg.eigvalsh on the dense block (u3levels)
  tri-levels      scipy.linalg.eigvalsh_tridiagonal, all levels (u3levels)
  dense-states    numpy.linalg.eigh on the dense block (u3states)
  tri-states      scipy.linalg.eigh_tridiagonal (u3states)
  tri-select      scipy.linalg.eigvalsh_tridiagonal, the lowest `option`
                  levels by bisection, or all for option 1 (u3tridiag)
Prints the seconds of the fastest solver call, wall clock and CPU (the
matrix is built outside the timing), and the lowest level.
"""
import sys
import time

import numpy as np
import scipy.linalg


def model_block(N, l, eps, xi):
    """Diagonal and off-diagonal of the model Hamiltonian in the block (N, l)."""
    dim = (N - l - (N - l) % 2) // 2 + 1
    n = (N - (N - l) % 2 - 2 * np.arange(dim)).astype(float)
    N_, l_ = float(N), float(l)
    D = (N_ - n) * (n + 2) + (N_ - n + 1) * n + l_ * l_
    m = n[:-1]
    s = np.sqrt((N_ - m + 2) * (N_ - m + 1) * (m + l_) * (m - l_))
    h1, h2 = (1 - xi) * eps, xi * eps / (N - 1)
    return h2 * (N_ * (N_ + 1) - D) + h1 * n, h2 * s


def main():
    kind = sys.argv[1]
    N, l = int(sys.argv[2]), int(sys.argv[3])
    eps, xi = float(sys.argv[4]), float(sys.argv[5])
    option = int(sys.argv[6]) if len(sys.argv) > 6 else 1
    repeats = int(sys.argv[7]) if len(sys.argv) > 7 else 3
    d, e = model_block(N, l, eps, xi)
    dense = None
    if kind.startswith("dense"):
        dense = np.diag(d) + np.diag(e, 1) + np.diag(e, -1)

    def solve():
        if kind == "dense-levels":
            return np.linalg.eigvalsh(dense)
        if kind == "dense-states":
            return np.linalg.eigh(dense)[0]
        if kind == "tri-levels":
            return scipy.linalg.eigvalsh_tridiagonal(d, e)
        if kind == "tri-states":
            return scipy.linalg.eigh_tridiagonal(d, e)[0]
        if kind == "tri-select":
            if option in (1, 2) or option < 0:
                return scipy.linalg.eigvalsh_tridiagonal(d, e)
            last = max(option, 1) - 1
            return scipy.linalg.eigvalsh_tridiagonal(d, e, select="i", select_range=(0, last),
                                                     lapack_driver="stebz")
        raise SystemExit("unknown kind " + kind)

    best_wall = best_cpu = float("inf")
    for _ in range(repeats):
        w0, c0 = time.perf_counter(), time.process_time()
        w = solve()
        best_wall = min(best_wall, time.perf_counter() - w0)
        best_cpu = min(best_cpu, time.process_time() - c0)
    print("%.3f %.3f %.17g" % (best_wall, best_cpu, w[0]))


if __name__ == "__main__":
    main()
