/*
 * Builds, shrinks and conditions the dense symmetric error matrix, and inverts it or finds its
 * eigenvalues through LAPACK's symmetric routines. Elements are stored in full row-major n by n
 * form, and set() keeps both halves equal. Because of that, copies into LAPACK's column-major
 * buffers need no transpose. Inversion works on a copy scaled to unit diagonal and scales the
 * result back.
 */
#include "minuit/core/symmetric_matrix.hpp"

#include <algorithm>
#include <cmath>

#include "common/lapack.hpp"

namespace minuit {

SymMatrix SymMatrix::diagonal(const std::vector<double>& d) {
  SymMatrix m(d.size());
  for (std::size_t i = 0; i < d.size(); ++i) m.set(i, i, d[i]);
  return m;
}

SymMatrix SymMatrix::without(std::size_t k) const {
  SymMatrix m(n_ - 1);
  // ii and jj count the rows and columns of the smaller matrix and advance only past indices other
  // than k; for n = 3 and k = 1, rows 0 and 2 become rows 0 and 1.
  for (std::size_t i = 0, ii = 0; i < n_; ++i) {
    if (i == k) continue;
    for (std::size_t j = 0, jj = 0; j < n_; ++j) {
      if (j == k) continue;
      m.a_[ii * m.n_ + jj] = (*this)(i, j);
      ++jj;
    }
    ++ii;
  }
  return m;
}

SymMatrix SymMatrix::conditioned_without(std::size_t k) const {
  SymMatrix m = without(k);
  const double mkk = (*this)(k, k);
  // A pivot that is not positive cannot be divided by, so the plain removal is returned unchanged.
  if (!(mkk > 0.0)) return m;
  for (std::size_t i = 0, ii = 0; i < n_; ++i) {
    if (i == k) continue;
    for (std::size_t j = 0, jj = 0; j <= i; ++j) {
      if (j == k) continue;
      // This is the Schur complement, the matrix of the rest given variable k; only j <= i is
      // visited and set() mirrors each value. For m = [[4,2],[2,2]] and k = 0 the result is 2 -
      // 2*2/4 = 1.
      m.set(ii, jj, (*this)(i, j) - (*this)(i, k) * (*this)(j, k) / mkk);
      ++jj;
    }
    ++ii;
  }
  return m;
}

bool invert(const SymMatrix& m, SymMatrix& result) {
  const std::size_t n = m.size();
  if (n == 0) {
    result = m;
    return true;
  }
  std::vector<double> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The square root needs a positive, finite diagonal; otherwise inversion fails before LAPACK
    // is called.
    if (!(m(i, i) > 0.0) || !std::isfinite(m(i, i))) return false;
    s[i] = 1.0 / std::sqrt(m(i, i));
  }
  // Column-major copy of the scaled matrix (symmetric, so the order is moot).
  std::vector<double> a(n * n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) a[i * n + j] = m(i, j) * s[i] * s[j];
  const int nn = static_cast<int>(n);
  std::vector<int> ipiv(n);
  int info = 0;
  int lwork = -1;
  double query = 0;
  // lwork = -1 is LAPACK's workspace query: the wanted size comes back in query and nothing is
  // factored.
  dsytrf_("U", &nn, a.data(), &nn, ipiv.data(), &query, &lwork, &info, 1);
  lwork = std::max(1, static_cast<int>(query));
  // The same work array is reused by dsytri, which needs at least n entries, hence the max with
  // nn.
  std::vector<double> work(static_cast<std::size_t>(std::max(lwork, nn)));
  dsytrf_("U", &nn, a.data(), &nn, ipiv.data(), work.data(), &lwork, &info, 1);
  if (info != 0) return false;
  dsytri_("U", &nn, a.data(), &nn, ipiv.data(), work.data(), &info, 1);
  if (info != 0) return false;
  SymMatrix r(n);
  // The upper triangle of column-major a holds element (i, j), i <= j, at a[j*n + i].
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i <= j; ++i) {
      // M inverse = S times A inverse times S, so each element is multiplied by s_i s_j again; a
      // non-finite value fails the whole inversion.
      const double v = a[j * n + i] * s[i] * s[j];
      if (!std::isfinite(v)) return false;
      r.set(i, j, v);
    }
  result = std::move(r);
  return true;
}

std::vector<double> eigenvalues(const SymMatrix& m) {
  const std::size_t n = m.size();
  if (n == 0) return {};
  std::vector<double> a(n * n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      if (!std::isfinite(m(i, j))) return {};
      a[i * n + j] = m(i, j);
    }
  const int nn = static_cast<int>(n);
  std::vector<double> w(n);
  int info = 0;
  int lwork = -1;
  double query = 0;
  // Job "N" asks for eigenvalues only; this first call only queries the workspace size.
  dsyev_("N", "U", &nn, a.data(), &nn, w.data(), &query, &lwork, &info, 1, 1);
  lwork = std::max(3 * nn, static_cast<int>(query));
  std::vector<double> work(static_cast<std::size_t>(lwork));
  dsyev_("N", "U", &nn, a.data(), &nn, w.data(), work.data(), &lwork, &info, 1, 1);
  if (info != 0) return {};
  return w;
}

}  // namespace minuit
