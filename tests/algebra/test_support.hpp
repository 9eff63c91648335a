// Helpers shared by the algebra tests: block matrices in storage wider than
// the block and the dense product of the old way.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "algebra/block.hpp"
#include "common/lapack.hpp"
#include "tests/support.hpp"

namespace u3::testing_support {

inline constexpr double kSentinel = 7.0;

// A block matrix in storage wider than the block (ld = dim + 2), filled with
// a sentinel so that writes outside the corner show.
struct Stored {
  explicit Stored(int dim) : dim(dim), ld(dim + 2), data(static_cast<std::size_t>(ld) * ld, kSentinel) {}
  MatrixView view() { return MatrixView(data.data(), ld); }
  double operator()(int i, int j) const { return data[(i - 1) + static_cast<std::size_t>(j - 1) * ld]; }
  double& at(int i, int j) { return data[(i - 1) + static_cast<std::size_t>(j - 1) * ld]; }
  int dim, ld;
  std::vector<double> data;
};

// C := alpha·A·B + beta·C over the dim × dim corners, as a dense BLAS product.
inline void dense_product(double alpha, const Stored& A, const Stored& B, double beta, Stored& C) {
  const int dim = A.dim;
  dgemm_("N", "N", &dim, &dim, &dim, &alpha, A.data.data(), &A.ld, B.data.data(), &B.ld, &beta, C.data.data(),
         &C.ld, 1, 1);
}

inline double corner_max_abs(const Stored& m) {
  double big = 0;
  for (int j = 1; j <= m.dim; ++j)
    for (int i = 1; i <= m.dim; ++i) big = std::max(big, std::fabs(m(i, j)));
  return big;
}

// Elements agree to rounding relative to the matrix's size; elements more
// than two places off the diagonal are exactly 0 in `got`, and nothing
// outside the corner was written.
inline void expect_band_matrix_near(const Stored& got, const Stored& want, const char* what) {
  const double tol = 1e-14 * std::max(1.0, corner_max_abs(want)) * std::max(4, got.dim);
  for (int j = 1; j <= got.ld; ++j)
    for (int i = 1; i <= got.ld; ++i) {
      if (i > got.dim || j > got.dim) {
        ASSERT_EQ(got(i, j), kSentinel) << what << " wrote outside the corner at " << i << "," << j;
      } else if (std::abs(i - j) > 2) {
        ASSERT_EQ(got(i, j), 0.0) << what << " off the band at " << i << "," << j;
      } else {
        ASSERT_NEAR(got(i, j), want(i, j), tol) << what << " at " << i << "," << j;
      }
    }
}

// Ascending eigenvalues of the corner (the matrix is overwritten).
inline std::vector<double> eigenvalues(Stored& m) {
  std::vector<double> w(m.dim), work(3 * m.dim);
  int lwork = 3 * m.dim, info = 0;
  dsyev_("N", "U", &m.dim, m.data.data(), &m.ld, w.data(), work.data(), &lwork, &info, 1, 1);
  EXPECT_EQ(info, 0);
  return w;
}

}  // namespace u3::testing_support
