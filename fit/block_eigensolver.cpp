#include "fit/block_eigensolver.hpp"

#include <algorithm>

#include "common/lapack.hpp"

namespace u3 {

void BlockEigensolver::reserve(int max_dim) {
  if (max_dim == capacity_) return;
  const std::size_t n = static_cast<std::size_t>(max_dim);
  // dsyevd needs 1 + 6n + 2n² and 3 + 5n; dsbevd (1 + 5n + 2n²) and dstedc
  // (1 + 4n + n²) need less. dsyev asks for its own optimum, at least 3n − 1.
  std::size_t lwork = 1 + 6 * n + 2 * n * n;
  if (method_ == EigenMethod::dsyev) {
    int query_lwork = -1, info = 0, dim = max_dim;
    double optimum = 0, dummy_a = 0, dummy_w = 0;
    dsyev_("V", "U", &dim, &dummy_a, &dim, &dummy_w, &optimum, &query_lwork, &info, 1, 1);
    lwork = std::max<std::size_t>(static_cast<std::size_t>(optimum), 3 * n);
  }
  capacity_ = 0;
  work_ = {};  // released before the new size is taken
  work_.assign(lwork, 0.0);
  iwork_.assign(3 + 5 * n, 0);
  band_.assign(3 * n, 0.0);
  offdiag_.assign(n, 0.0);
  capacity_ = max_dim;
}

int BlockEigensolver::band_width(MatrixView a, int dim) {
  int width = 0;
  for (int j = 2; j <= dim; ++j) {
    for (int i = 1; i <= j - 3; ++i)
      if (a(i, j) != 0.0) return 3;
    if (j >= 3 && a(j - 2, j) != 0.0) width = 2;
    else if (width == 0 && a(j - 1, j) != 0.0) width = 1;
  }
  return width;
}

void BlockEigensolver::solve(MatrixView a, int dim, double* eigval) {
  const int ld = a.ld();
  const int lwork = static_cast<int>(work_.size()), liwork = static_cast<int>(iwork_.size());
  int info = 0;
  if (method_ == EigenMethod::dsyev) {
    dsyev_("V", "U", &dim, a.data(), &ld, eigval, work_.data(), &lwork, &info, 1, 1);
    return;
  }
  switch (band_width(a, dim)) {
    case 0:
    case 1: {
      for (int k = 1; k <= dim; ++k) {
        eigval[k - 1] = a(k, k);
        offdiag_[k - 1] = k < dim ? a(k, k + 1) : 0.0;
      }
      dstedc_("I", &dim, eigval, offdiag_.data(), a.data(), &ld, work_.data(), &lwork, iwork_.data(), &liwork,
              &info, 1);
      return;
    }
    case 2: {
      // Upper band storage: element (i, j) at row kd + 1 + i − j of column j.
      const int kd = 2, ldab = 3;
      for (int j = 1; j <= dim; ++j)
        for (int i = std::max(1, j - kd); i <= j; ++i) band_[kd + i - j + static_cast<std::size_t>(j - 1) * ldab] = a(i, j);
      dsbevd_("V", "U", &dim, &kd, band_.data(), &ldab, eigval, a.data(), &ld, work_.data(), &lwork, iwork_.data(),
              &liwork, &info, 1, 1);
      return;
    }
    default:
      dsyevd_("V", "U", &dim, a.data(), &ld, eigval, work_.data(), &lwork, iwork_.data(), &liwork, &info, 1, 1);
      return;
  }
}

}  // namespace u3
