#include "fit/block_eigensolver.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/lapack.hpp"
#include "common/run.hpp"

namespace u3 {

namespace {

// ⌈log2 n⌉, at least 1: the depth of the divide-and-conquer tree.
std::size_t log2_ceiling(std::size_t n) {
  std::size_t k = 1;
  while ((std::size_t{1} << k) < n) ++k;
  return k;
}

}  // namespace

void BlockEigensolver::reserve(int max_dim) {
  if (max_dim == capacity_) return;
  const std::size_t n = static_cast<std::size_t>(max_dim), lg = log2_ceiling(n);
  // dstedc on a given Q needs 1 + 3n + 2n·lg n + 4n² and 6 + 6n + 5n·lg n;
  // that covers dsyevd (1 + 6n + 2n², 3 + 5n), dsbevd (1 + 5n + 2n²),
  // dsbtrd (n), and the MRRR route (Q and Z, n² each, and dstemr's 18n and
  // 10n). dsyev asks for its own optimum, at least 3n − 1.
  std::size_t lwork = 1 + 3 * n + 2 * n * lg + 4 * n * n + 18 * n;
  std::size_t liwork = 6 + 10 * n + 5 * n * lg;
  if (method_ == EigenMethod::dsyev) {
    int query_lwork = -1, info = 0, dim = max_dim;
    double optimum = 0, dummy_a = 0, dummy_w = 0;
    dsyev_("V", "U", &dim, &dummy_a, &dim, &dummy_w, &optimum, &query_lwork, &info, 1, 1);
    lwork = std::max<std::size_t>(static_cast<std::size_t>(optimum), 3 * n);
  }
  capacity_ = 0;
  work_ = {};  // released before the new size is taken
  work_.assign(lwork, 0.0);
  iwork_.assign(liwork, 0);
  band_.assign(3 * n, 0.0);
  offdiag_.assign(n, 0.0);
  diagonal_.assign(n, 0.0);
  support_.assign(2 * n, 0);
  capacity_ = max_dim;
}

EigenStatus BlockEigensolver::finish(const char* routine, int info) {
  if (info < 0)
    throw FatalError(std::string(routine) + " refused its argument " + std::to_string(-info) +
                     " (a fault of the program)");
  const EigenStatus status{routine, info};
  if (info > 0 && failure_.info == 0) failure_ = status;
  return status;
}

EigenStatus BlockEigensolver::take_failure() {
  const EigenStatus failure = failure_;
  failure_ = {};
  return failure;
}

// Upper band storage: element (i, j) at row kd + 1 + i − j of column j.
void BlockEigensolver::pack_band(MatrixView a, int dim) {
  const int kd = 2, ldab = 3;
  for (int j = 1; j <= dim; ++j)
    for (int i = std::max(1, j - kd); i <= j; ++i) band_[kd + i - j + static_cast<std::size_t>(j - 1) * ldab] = a(i, j);
}

EigenStatus BlockEigensolver::solve_band_near_basis(MatrixView a, int dim, double* eigval) {
  const int kd = 2, ldab = 3, ld = a.ld();
  const int lwork = static_cast<int>(work_.size()), liwork = static_cast<int>(iwork_.size());
  int info = 0;
  pack_band(a, dim);
  dsbtrd_("V", "U", &dim, &kd, band_.data(), &ldab, eigval, offdiag_.data(), a.data(), &ld, work_.data(), &info, 1,
          1);
  finish("DSBTRD", info);
  dstedc_("V", &dim, eigval, offdiag_.data(), a.data(), &ld, work_.data(), &lwork, iwork_.data(), &liwork, &info, 1);
  return finish("DSTEDC", info);
}

bool BlockEigensolver::solve_band_spread(MatrixView a, int dim, double* eigval) {
  const int kd = 2, ldab = 3, ld = a.ld();
  const std::size_t square = static_cast<std::size_t>(dim) * static_cast<std::size_t>(dim);
  double* const q = work_.data();
  double* const z = q + square;
  double* const rest = z + square;
  const int lrest = static_cast<int>(work_.size() - 2 * square), liwork = static_cast<int>(iwork_.size());
  int info = 0;
  pack_band(a, dim);
  dsbtrd_("V", "U", &dim, &kd, band_.data(), &ldab, diagonal_.data(), offdiag_.data(), q, &dim, rest, &info, 1, 1);
  finish("DSBTRD", info);
  const double vl = 0.0, vu = 0.0;
  const int il = 0, iu = 0;
  int found = 0, tryrac = 1;
  dstemr_("V", "A", &dim, diagonal_.data(), offdiag_.data(), &vl, &vu, &il, &iu, &found, eigval, z, &dim, &dim,
          support_.data(), &tryrac, rest, &lrest, iwork_.data(), &liwork, &info, 1, 1);
  if (info != 0 || found != dim) return false;
  const double one = 1.0, zero = 0.0;
  dgemm_("N", "N", &dim, &dim, &dim, &one, q, &dim, z, &dim, &zero, a.data(), &ld, 1, 1);
  return true;
}

EigenStatus BlockEigensolver::solve(MatrixView a, int dim, int band_width, double* eigval) {
  const int ld = a.ld();
  const int lwork = static_cast<int>(work_.size()), liwork = static_cast<int>(iwork_.size());
  int info = 0;
  if (method_ == EigenMethod::dsyev) {
    dsyev_("V", "U", &dim, a.data(), &ld, eigval, work_.data(), &lwork, &info, 1, 1);
    return finish("DSYEV", info);
  }
  switch (band_width) {
    case 0:
    case 1: {
      for (int k = 1; k <= dim; ++k) {
        eigval[k - 1] = a(k, k);
        offdiag_[k - 1] = k < dim ? a(k, k + 1) : 0.0;
      }
      dstedc_("I", &dim, eigval, offdiag_.data(), a.data(), &ld, work_.data(), &lwork, iwork_.data(), &liwork,
              &info, 1);
      return finish("DSTEDC", info);
    }
    case 2: {
      if (shape_ == EigenvectorShape::near_basis) return solve_band_near_basis(a, dim, eigval);
      // MRRR can decline a matrix (a status it reports); divide and
      // conquer then takes the block, which is still in a.
      if (shape_ == EigenvectorShape::spread && solve_band_spread(a, dim, eigval)) return {"DSTEMR", 0};
      const int kd = 2, ldab = 3;
      pack_band(a, dim);
      dsbevd_("V", "U", &dim, &kd, band_.data(), &ldab, eigval, a.data(), &ld, work_.data(), &lwork, iwork_.data(),
              &liwork, &info, 1, 1);
      return finish("DSBEVD", info);
    }
    default:
      dsyevd_("V", "U", &dim, a.data(), &ld, eigval, work_.data(), &lwork, iwork_.data(), &liwork, &info, 1, 1);
      return finish("DSYEVD", info);
  }
}

}  // namespace u3
