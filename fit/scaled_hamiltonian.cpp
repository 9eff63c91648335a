/*
 * Scales the mixing coefficients of the Hamiltonian by a factor f, rebuilds the block from them
 * and solves it, and projects eigenvectors onto the columns of tbrack_.
 */
#include "fit/scaled_hamiltonian.hpp"

#include <algorithm>

#include "common/lapack.hpp"

namespace u3 {

// C := Aᵀ·B over dim × dim corners.
void transpose_product(MatrixView A, MatrixView B, MatrixView C, int dim) {
  const double one = 1.0, zero = 0.0;
  const int lda = A.ld(), ldb = B.ld(), ldc = C.ld();
  dgemm_("T", "N", &dim, &dim, &dim, &one, A.data(), &lda, B.data(), &ldb, &zero, C.data(), &ldc, 1, 1);
}

int sclham(double f, bool bent, const Hampar& hampar, int N, int l, MatrixView H, MatrixView w2mat,
           MatrixView w4mat, MatrixView w2w2barmat, Printout print) {
  print.trace(3, "SUBROUTINE SCALE MIXING STARTS HERE");
  // Slots (1-based) of the coefficients whose operators are not diagonal in
  // the case's reference basis.
  static constexpr int bent_mixing[] = {1, 2, 5, 6, 7, 8, 9, 12, 14};
  static constexpr int linear_mixing[] = {4, 7, 11, 12, 13, 14};
  Hampar scaled = hampar;
  if (bent) {
    for (int slot : bent_mixing) scaled[slot - 1] *= f;
  } else {
    for (int slot : linear_mixing) scaled[slot - 1] *= f;
  }
  return hbldu3gen(scaled, N, l, H, w2mat, w4mat, w2w2barmat, print);
}

void HamiltonianFamily::solve(double f, MatrixView H, double* eigval) {
  const int width = sclham(f, bent_, hampar_, N_, l_, H, w2mat_, w4mat_, w2w2barmat_, print_);
  // eigval is cleared over dim entries before the solve with the band width that sclham returns.
  std::fill_n(eigval, dim_, 0.0);
  solver_.solve(H, dim_, width, eigval);
}

// All components at once: out(j, i) is the overlap of reference column j with eigenvector column
// i.
void HamiltonianFamily::project(MatrixView H, MatrixView out) { transpose_product(tbrack_, H, out, dim_); }

double HamiltonianFamily::component(MatrixView H, int j, int i) {
  const int one = 1;
  // A single entry of project: reference column j dotted with eigenvector column i, which is the
  // amplitude of state i on reference state j.
  return ddot_(&dim_, tbrack_.column(j), &one, H.column(i), &one);
}

}  // namespace u3
