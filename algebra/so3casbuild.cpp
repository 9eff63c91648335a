/*
 * Writes W² of a block from the closed forms in block.hpp, either into a dense corner or as its
 * diagonal and upper off-diagonal arrays for the tridiagonal solvers.
 */
#include "algebra/so3casbuild.hpp"

#include <algorithm>

namespace u3 {

void so3cas_tridiagonal(int N, int l, double* d, double* e) {
  const int dim = block_dim(N, l);
  for (int i = 1; i <= dim; ++i) {
    const int n = basis_n(N, l, i);
    d[i - 1] = w2_diagonal(N, l, n);
    if (i < dim) e[i - 1] = -w2_offdiag_magnitude(N, l, n);
  }
}

void so3casbuild(MatrixView w2, int N, int l, Printout print) {
  print.trace(3, "SUBROUTINE SO3CASBUILD STARTS HERE");
  const int dim = block_dim(N, l);
  // Zeroing the whole corner first leaves only the diagonal and the two first off-diagonals
  // non-zero.
  zero_corner(w2, dim);
  for (int i = 1; i < dim; ++i) {
    const double s = w2_offdiag_magnitude(N, l, basis_n(N, l, i));
    w2(i, i + 1) = -s;
    w2(i + 1, i) = -s;
  }
  for (int i = 1; i <= dim; ++i) w2(i, i) = w2_diagonal(N, l, basis_n(N, l, i));
  print.trace(3, "SUBROUTINE SO3CASBUILD ENDS HERE");
}

}  // namespace u3
