#include "blocks/block_eigensolver.hpp"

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
  band_in_.assign(3 * n, 0.0);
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
void BlockEigensolver::pack_band(const Band& b, int dim) {
  const int kd = 2, ldab = 3;
  for (int j = 1; j <= dim; ++j) {
    double* const column = &band_[static_cast<std::size_t>(j - 1) * ldab];
    if (j >= 3) column[0] = b.e2[j - 3];
    if (j >= 2) column[kd - 1] = b.e1[j - 2];
    column[kd] = b.d[j - 1];
  }
}

EigenStatus BlockEigensolver::solve_band_near_basis(const Band& b, int dim, MatrixView z, double* eigval) {
  const int kd = 2, ldab = 3, ld = z.ld();
  const int lwork = static_cast<int>(work_.size()), liwork = static_cast<int>(iwork_.size());
  int info = 0;
  pack_band(b, dim);
  dsbtrd_("V", "U", &dim, &kd, band_.data(), &ldab, eigval, offdiag_.data(), z.data(), &ld, work_.data(), &info, 1,
          1);
  finish("DSBTRD", info);
  dstedc_("V", &dim, eigval, offdiag_.data(), z.data(), &ld, work_.data(), &lwork, iwork_.data(), &liwork, &info, 1);
  return finish("DSTEDC", info);
}

bool BlockEigensolver::solve_band_spread(const Band& b, int dim, MatrixView z, double* eigval) {
  const int kd = 2, ldab = 3, ld = z.ld();
  const std::size_t square = static_cast<std::size_t>(dim) * static_cast<std::size_t>(dim);
  double* const q = work_.data();
  double* const zt = q + square;
  double* const rest = zt + square;
  const int lrest = static_cast<int>(work_.size() - 2 * square), liwork = static_cast<int>(iwork_.size());
  int info = 0;
  pack_band(b, dim);
  dsbtrd_("V", "U", &dim, &kd, band_.data(), &ldab, diagonal_.data(), offdiag_.data(), q, &dim, rest, &info, 1, 1);
  finish("DSBTRD", info);
  const double vl = 0.0, vu = 0.0;
  const int il = 0, iu = 0;
  int found = 0, tryrac = 1;
  dstemr_("V", "A", &dim, diagonal_.data(), offdiag_.data(), &vl, &vu, &il, &iu, &found, eigval, zt, &dim, &dim,
          support_.data(), &tryrac, rest, &lrest, iwork_.data(), &liwork, &info, 1, 1);
  if (info != 0 || found != dim) return false;
  const double one = 1.0, zero = 0.0;
  dgemm_("N", "N", &dim, &dim, &dim, &one, q, &dim, zt, &dim, &zero, z.data(), &ld, 1, 1);
  return true;
}

EigenStatus BlockEigensolver::solve_dense(MatrixView a, int dim, double* eigval) {
  const int ld = a.ld();
  const int lwork = static_cast<int>(work_.size()), liwork = static_cast<int>(iwork_.size());
  int info = 0;
  if (method_ == EigenMethod::dsyev) {
    dsyev_("V", "U", &dim, a.data(), &ld, eigval, work_.data(), &lwork, &info, 1, 1);
    return finish("DSYEV", info);
  }
  dsyevd_("V", "U", &dim, a.data(), &ld, eigval, work_.data(), &lwork, iwork_.data(), &liwork, &info, 1, 1);
  return finish("DSYEVD", info);
}

EigenStatus BlockEigensolver::solve(MatrixView a, int dim, int band_width, double* eigval) {
  if (method_ == EigenMethod::dsyev || band_width > 2) return solve_dense(a, dim, eigval);
  // The band routes read the band only: it is taken out of a, which
  // receives the eigenvectors.
  const std::size_t n = static_cast<std::size_t>(capacity_);
  double* const d = band_in_.data();
  double* const e1 = d + n;
  double* const e2 = e1 + n;
  for (int k = 1; k <= dim; ++k) {
    d[k - 1] = a(k, k);
    if (k + 1 <= dim) e1[k - 1] = a(k, k + 1);
    if (k + 2 <= dim) e2[k - 1] = a(k, k + 2);
  }
  return solve_band(d, e1, e2, dim, band_width, a, eigval);
}

EigenStatus BlockEigensolver::solve_band(const double* d, const double* e1, const double* e2, int dim, int band_width,
                                         MatrixView z, double* eigval) {
  if (method_ == EigenMethod::dsyev) {
    // The dense matrix of the band, as its builder writes it, for the QR
    // iteration: it reads the upper triangle.
    zero_corner(z, dim);
    for (int k = 1; k <= dim; ++k) {
      z(k, k) = d[k - 1];
      if (k + 1 <= dim) z(k, k + 1) = e1[k - 1];
      if (k + 2 <= dim) z(k, k + 2) = e2[k - 1];
    }
    return solve_dense(z, dim, eigval);
  }
  const Band b{d, e1, e2};
  switch (band_width) {
    case 0:
    case 1: {
      const int ld = z.ld();
      const int lwork = static_cast<int>(work_.size()), liwork = static_cast<int>(iwork_.size());
      int info = 0;
      std::copy_n(d, dim, eigval);
      if (dim > 1) std::copy_n(e1, dim - 1, offdiag_.data());
      offdiag_[static_cast<std::size_t>(dim - 1)] = 0.0;
      dstedc_("I", &dim, eigval, offdiag_.data(), z.data(), &ld, work_.data(), &lwork, iwork_.data(), &liwork,
              &info, 1);
      return finish("DSTEDC", info);
    }
    case 2: {
      if (shape_ == EigenvectorShape::near_basis) return solve_band_near_basis(b, dim, z, eigval);
      // MRRR can decline a matrix (a status it reports); divide and
      // conquer then takes the band, which is still at hand.
      if (shape_ == EigenvectorShape::spread && solve_band_spread(b, dim, z, eigval)) return {"DSTEMR", 0};
      const int kd = 2, ldab = 3, ld = z.ld();
      const int lwork = static_cast<int>(work_.size()), liwork = static_cast<int>(iwork_.size());
      int info = 0;
      pack_band(b, dim);
      dsbevd_("V", "U", &dim, &kd, band_.data(), &ldab, eigval, z.data(), &ld, work_.data(), &lwork, iwork_.data(),
              &liwork, &info, 1, 1);
      return finish("DSBEVD", info);
    }
    default:
      throw FatalError("a band of width " + std::to_string(band_width) +
                       " given as diagonals (a fault of the program)");
  }
}

}  // namespace u3
