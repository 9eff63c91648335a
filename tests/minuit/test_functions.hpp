// Standard test functions of unconstrained minimisation, shared by the
// algorithm tests and the call-count benchmark.
#pragma once

#include <cmath>
#include <functional>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "minuit/core/limit_transform.hpp"

namespace minuit::testing {

// One minimisation problem: the function, its starting point and steps, per-parameter limits, and
// the expected minimum and value there.
struct TestFunction {
  std::string name;
  std::function<double(std::span<const double>)> f;
  std::vector<double> start;
  std::vector<double> step;
  std::vector<Limits> limits;
  std::vector<double> minimum;  // where F is least
  // The value of F at the minimum, which test code can compare against what a minimiser finds.
  double fmin;
};

inline double sq(double x) { return x * x; }

// A fresh list is built on each call, in a fixed order; the profile test takes entry 0, which is
// Rosenbrock. An empty Limits, {}, marks a parameter without limits.
inline std::vector<TestFunction> standard_functions() {
  std::vector<TestFunction> list;
  list.push_back({"Rosenbrock",
                  [](std::span<const double> x) { return 100 * sq(x[1] - sq(x[0])) + sq(1 - x[0]); },
                  {-1.2, 1.0}, {0.1, 0.1}, {{}, {}}, {1.0, 1.0}, 0.0});
  list.push_back({"Wood",
                  [](std::span<const double> x) {
                    return 100 * sq(x[1] - sq(x[0])) + sq(1 - x[0]) + 90 * sq(x[3] - sq(x[2])) + sq(1 - x[2]) +
                           10.1 * (sq(x[1] - 1) + sq(x[3] - 1)) + 19.8 * (x[1] - 1) * (x[3] - 1);
                  },
                  {-3, -1, -3, -1}, {0.1, 0.1, 0.1, 0.1}, {{}, {}, {}, {}}, {1, 1, 1, 1}, 0.0});
  list.push_back({"Powell quartic",
                  [](std::span<const double> x) {
                    return sq(x[0] + 10 * x[1]) + 5 * sq(x[2] - x[3]) + sq(sq(x[1] - 2 * x[2])) +
                           10 * sq(sq(x[0] - x[3]));
                  },
                  {3, -1, 0, 1}, {0.1, 0.1, 0.1, 0.1}, {{}, {}, {}, {}}, {0, 0, 0, 0}, 0.0});
  list.push_back({"helical valley",
                  [](std::span<const double> x) {
                    // The classical definition: atan(x2/x1)/2pi, plus 1/2 for x1 < 0.
                    double theta = x[0] == 0 ? std::copysign(0.25, x[1])
                                             : std::atan(x[1] / x[0]) / (2 * std::numbers::pi);
                    // Adding a half turn for x1 < 0 gives the angle the range of a full turn, so
                    // the valley becomes a continuous helix.
                    if (x[0] < 0) theta += 0.5;
                    const double r = std::sqrt(sq(x[0]) + sq(x[1]));
                    return 100 * (sq(x[2] - 10 * theta) + sq(r - 1)) + sq(x[2]);
                  },
                  {-1, 0, 0}, {0.1, 0.1, 0.1}, {{}, {}, {}}, {1, 0, 0}, 0.0});
  // Without limits the minimum would be near x1 = 2.93, beyond the upper limit 2. With x1 held at
  // 2, x2 = 1 - 0.25 x 2 = 0.5, and F = 1 + 0.25 + 0.5 = 1.75.
  list.push_back({"minimum beyond a limit",
                  [](std::span<const double> x) { return sq(x[0] - 3) + sq(x[1] - 1) + 0.5 * x[0] * x[1]; },
                  {0.5, 0.0}, {0.1, 0.1}, {{true, 0.0, 2.0}, {}}, {2.0, 0.5}, 1.75});
  // The minimum at 1.99 is 0.01 below the upper limit, in a direction 100 times steeper than the
  // second parameter.
  list.push_back({"minimum just inside a limit",
                  [](std::span<const double> x) { return sq(x[0] - 1.99) / 0.01 + sq(x[1] + 2); },
                  {0.5, 0.0}, {0.1, 0.1}, {{true, 0.0, 2.0}, {}}, {1.99, -2.0}, 0.0});
  return list;
}

// A straight-line-plus-curvature least-squares problem: chi2(a, b, c) of
// y_i = a + b t_i + c t_i^2 with uncertainties sigma_i.
struct LinearLeastSquares {
  std::vector<double> t{-2.0, -1.0, -0.5, 0.0, 0.5, 1.0, 1.5, 2.5};
  std::vector<double> y{4.1, 1.9, 1.2, 1.05, 1.3, 2.1, 3.4, 7.2};
  std::vector<double> sigma{0.2, 0.1, 0.1, 0.05, 0.1, 0.1, 0.2, 0.3};

  double chi2(std::span<const double> p) const {
    double sum = 0;
    // Each residual is divided by its sigma, so the sum is chi-square and UP = 1 gives
    // one-standard-deviation errors.
    for (std::size_t i = 0; i < t.size(); ++i) sum += sq((y[i] - p[0] - p[1] * t[i] - p[2] * t[i] * t[i]) / sigma[i]);
    return sum;
  }
  // (A' W A)^-1, the covariance of (a, b, c) for a chi-square with UP = 1.
  std::vector<std::vector<double>> covariance() const {
    // m collects the normal matrix A'WA, with row (1, t, t^2) and weight 1/sigma^2 for each point.
    double m[3][3] = {};
    for (std::size_t i = 0; i < t.size(); ++i) {
      const double row[3] = {1.0, t[i], t[i] * t[i]};
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] += row[r] * row[c] / sq(sigma[i]);
    }
    // The determinant is expanded along the first row.
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    std::vector<std::vector<double>> inv(3, std::vector<double>(3));
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        // Cyclic indices give each cofactor its sign without a separate factor. For r = c = 0, r1
        // = c1 = 1 and r2 = c2 = 2, which gives m11 m22 - m12 m21.
        const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
        // Rows and columns trade places here, so this is the adjugate (transposed cofactors)
        // divided by the determinant. Because m is symmetric, the result is symmetric too.
        inv[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
      }
    return inv;
  }
};

}  // namespace minuit::testing
