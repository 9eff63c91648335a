/*
 * Makes a symmetric matrix positive-definite in two stages: a diagonal shift when any diagonal
 * element is not positive, then an eigenvalue check on the unit-diagonal-scaled copy, scaling the
 * diagonal up if the smallest eigenvalue is too small.
 */
#include "minuit/core/positive_definite.hpp"

#include <algorithm>
#include <cmath>


namespace minuit {

bool make_positive_definite(SymMatrix& m, MatrixStatus& status, const Precision& prec, std::string_view origin,
                            Report& report) {
  const std::size_t n = m.size();
  if (n == 0) return false;
  const double epspdf = std::max(1.0e-6, prec.epsma2);
  double dgmin = m(0, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (!(m(i, i) > 0.0))
      report.warning(origin, Warning::NegativeDiagonalElement, static_cast<double>(i + 1));
    // The negated test lets a NaN diagonal become dgmin, so the shift below is taken.
    if (!(m(i, i) >= dgmin)) dgmin = m(i, i);
  }
  double dg = 0.0;
  if (!(dgmin > 0.0)) {
    // dgmin = -2 and epspdf = 1e-6 give dg = 3.000001, lifting that element to 1 + epspdf.
    dg = (1.0 + epspdf) - dgmin;
    if (!std::isfinite(dg)) dg = 1.0 + epspdf;
    report.warning(origin, Warning::AddedToDiagonal, dg);
  }
  SymMatrix scaled(n);
  std::vector<double> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    double d = m(i, i) + dg;
    if (!(d > 0.0) || !std::isfinite(d)) d = 1.0;  // what is left of a NaN or a still negative element
    m.set(i, i, d);
    s[i] = 1.0 / std::sqrt(d);
  }
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j <= i; ++j) {
      // Scaling by 1/sqrt(d_i d_j) gives a unit diagonal, so the eigenvalues compare like with
      // like.
      double v = m(i, j) * s[i] * s[j];
      if (!std::isfinite(v)) {
        v = 0.0;
        m.set(i, j, 0.0);
      }
      scaled.set(i, j, v);
    }
  const std::vector<double> ev = eigenvalues(scaled);
  if (ev.empty()) return false;
  const double pmin = ev.front();
  const double pmax = std::max(std::abs(ev.back()), 1.0);
  report.eigenvalues(ev);
  if (pmin > epspdf * pmax) return false;
  if (status == MatrixStatus::Accurate) status = MatrixStatus::ForcedPosDef;
  // pmin = -0.5 and pmax = 2 give padd = 0.502, so each diagonal element becomes 1.502 times
  // itself.
  const double padd = 1.0e-3 * pmax - pmin;
  for (std::size_t i = 0; i < n; ++i) m.set(i, i, m(i, i) * (1.0 + padd));
  report.warning(origin, Warning::ForcedPositiveDefinite, padd);
  return true;
}

}  // namespace minuit
