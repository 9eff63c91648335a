// Model blocks in tridiagonal form, and the accuracy of their eigenpairs,
// for the tests of the tridiagonal solvers.
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "algebra/block.hpp"
#include "common/lapack.hpp"
#include "model/hampar.hpp"
#include "model/hbldu3mod.hpp"

namespace u3::model::testing_blocks {

struct Block {
  int dim;
  std::vector<double> d, e;  // e has dim elements, the last 0
};

inline Block model_block(int N, int l, double eps, double xi) {
  Block b{block_dim(N, l), {}, {}};
  b.d.resize(b.dim);
  b.e.assign(b.dim, 0.0);
  model_tridiagonal(make_hampar(N, eps, xi), N, l, b.d.data(), b.e.data());
  return b;
}

// max_j ‖T z_j − w_j z_j‖₂ and max |ZᵀZ − I| of the eigenpairs (w[j], column
// j + 1 of z, leading dimension dim) of block b.
inline std::pair<double, double> residual_and_orthogonality(const Block& b, const double* w, const double* z) {
  const int n = b.dim;
  const MatrixView Z(const_cast<double*>(z), n);
  double residual = 0;
  for (int j = 1; j <= n; ++j) {
    double sum = 0;
    for (int i = 1; i <= n; ++i) {
      double r = (b.d[i - 1] - w[j - 1]) * Z(i, j);
      if (i > 1) r += b.e[i - 2] * Z(i - 1, j);
      if (i < n) r += b.e[i - 1] * Z(i + 1, j);
      sum += r * r;
    }
    residual = std::max(residual, std::sqrt(sum));
  }
  std::vector<double> gram(static_cast<std::size_t>(n) * n);
  const double one = 1, zero = 0;
  dgemm_("T", "N", &n, &n, &n, &one, z, &n, z, &n, &zero, gram.data(), &n, 1, 1);
  double orthogonality = 0;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      orthogonality = std::max(orthogonality, std::fabs(MatrixView(gram.data(), n)(i, j) - (i == j)));
  return {residual, orthogonality};
}

}  // namespace u3::model::testing_blocks
