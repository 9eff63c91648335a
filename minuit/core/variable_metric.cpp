/*
 * Applies one rank-two update to the variable-metric matrix after a step and returns a running
 * estimate of its relative uncertainty. The update is done in place on v, and delta and gamma must
 * have the size of v.
 */
#include "minuit/core/variable_metric.hpp"

#include <cmath>

namespace minuit {

double update_metric(SymMatrix& v, const std::vector<double>& delta, const std::vector<double>& gamma,
                     double dcovar) {
  const std::size_t n = v.size();
  std::vector<double> u(n, 0.0);
  double c = 0.0, d = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) u[i] += v(i, j) * gamma[j];
    // Halving gives u = V gamma / 2, which is H inverse times gamma because V = 2 H inverse.
    u[i] *= 0.5;
  }
  for (std::size_t i = 0; i < n; ++i) {
    c += gamma[i] * u[i];
    d += delta[i] * gamma[i];
  }
  // With a zero denominator the update is undefined, so V and dcovar are returned unchanged.
  if (d == 0.0 || c == 0.0) return dcovar;
  double dsum = 0.0, vsum = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j <= i; ++j) {
      const double increment = 2.0 * delta[i] * delta[j] / d - 2.0 * u[i] * u[j] / c;
      v.add(i, j, increment);
      // Sums run over the lower triangle only, so each off-diagonal pair counts once.
      dsum += std::abs(increment);
      vsum += std::abs(v(i, j));
    }
  // Fletcher's switching rule: the BFGS term when the step found more
  // curvature than V predicted.
  if (d > c) {
    std::vector<double> nu(n);
    for (std::size_t i = 0; i < n; ++i) nu[i] = delta[i] / d - u[i] / c;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j <= i; ++j) v.add(i, j, 2.0 * c * nu[i] * nu[j]);
  }
  // Averages the old estimate with this step's relative change; for example, dcovar 0.4 and
  // dsum/vsum 0.1 give 0.25.
  return vsum > 0.0 ? 0.5 * (dcovar + dsum / vsum) : dcovar;
}

}  // namespace minuit
