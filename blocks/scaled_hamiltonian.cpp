#include "blocks/scaled_hamiltonian.hpp"

#include <algorithm>

#include "common/lapack.hpp"

namespace u3 {

// C := Aᵀ·B over dim × dim corners.
void transpose_product(MatrixView A, MatrixView B, MatrixView C, int dim) {
  const double one = 1.0, zero = 0.0;
  const int lda = A.ld(), ldb = B.ld(), ldc = C.ld();
  dgemm_("T", "N", &dim, &dim, &dim, &one, A.data(), &lda, B.data(), &ldb, &zero, C.data(), &ldc, 1, 1);
}

Hampar scale_mixing(double f, bool bent, const Hampar& hampar) {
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
  return scaled;
}

int sclham(double f, bool bent, const Hampar& hampar, int N, int l, MatrixView H, MatrixView w2mat,
           MatrixView w4mat, MatrixView w2w2barmat, Printout print) {
  print.trace(3, "SUBROUTINE SCALE MIXING STARTS HERE");
  return hbldu3gen(scale_mixing(f, bent, hampar), N, l, H, w2mat, w4mat, w2w2barmat, print);
}

void HamiltonianFamily::solve(double f, MatrixView H, double* eigval) {
  std::fill_n(eigval, dim_, 0.0);
  if (print_.shows(3)) {
    // The dense build, for its trace lines and listing.
    const int width = sclham(f, bent_, hampar_, N_, l_, H, w2mat_, w4mat_, w2w2barmat_, print_);
    solver_.solve(H, dim_, width, eigval);
    return;
  }
  // The same numbers without writing the dense matrices of the build.
  double* const d = band_;
  double* const e1 = d + dim_;
  double* const e2 = e1 + dim_;
  const int width = hbldu3gen_band(scale_mixing(f, bent_, hampar_), N_, l_, d, e1, e2);
  solver_.solve_band(d, e1, e2, dim_, width, H, eigval);
}

void HamiltonianFamily::project(MatrixView H, MatrixView out) { transpose_product(tbrack_, H, out, dim_); }

double HamiltonianFamily::component(MatrixView H, int j, int i) {
  const int one = 1;
  return ddot_(&dim_, tbrack_.column(j), &one, H.column(i), &one);
}

}  // namespace u3
