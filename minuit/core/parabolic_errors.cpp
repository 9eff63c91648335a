/*
 * Turns the error matrix V of a minimum into external-parameter results: the parabolic errors
 * written into werr, the global correlation coefficients, and the external covariance matrix
 * scaled by up, with limited parameters carried through to_external or dext_dint.
 */
#include "minuit/core/parabolic_errors.hpp"

#include <cmath>

namespace minuit {

void update_errors(MinimumState& s, const std::vector<Limits>& limits, double up) {
  if (s.matrix == MatrixStatus::None) return;
  for (std::size_t i = 0; i < s.npar(); ++i) {
    double dx = std::sqrt(std::abs(s.v(i, i) * up));
    const Limits& lim = limits[i];
    if (lim.limited) {
      const double u = to_external(s.x[i], lim);
      double du1 = to_external(s.x[i] + dx, lim) - u;
      const double du2 = to_external(s.x[i] - dx, lim) - u;
      // A step wider than one internal unit makes the upper distance the full span between the
      // limits.
      if (dx > 1.0) du1 = lim.upper - lim.lower;
      dx = 0.5 * (std::abs(du1) + std::abs(du2));
    }
    s.werr[i] = dx;
  }
}

std::vector<double> global_correlations(const SymMatrix& v) {
  const std::size_t n = v.size();
  std::vector<double> rho(n, 0.0);
  SymMatrix p;
  if (!invert(v, p)) return rho;
  for (std::size_t i = 0; i < n; ++i) {
    const double denom = p(i, i) * v(i, i);
    // Product 4 gives sqrt(0.75), about 0.866; a non-finite result becomes 0.
    rho[i] = (denom <= 1.0 && denom >= 0.0) ? 0.0 : std::sqrt(1.0 - 1.0 / denom);
    if (!std::isfinite(rho[i])) rho[i] = 0.0;
  }
  return rho;
}

SymMatrix external_covariance(const MinimumState& s, const std::vector<Limits>& limits, double up) {
  const std::size_t n = s.npar();
  SymMatrix e(n);
  if (s.v.size() != n) return e;
  for (std::size_t i = 0; i < n; ++i) {
    const double fi = dext_dint(s.x[i], limits[i]);
    // Only j <= i is set.
    for (std::size_t j = 0; j <= i; ++j) e.set(i, j, fi * s.v(i, j) * dext_dint(s.x[j], limits[j]) * up);
  }
  return e;
}

}  // namespace minuit
