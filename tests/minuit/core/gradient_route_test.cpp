// The error analysis from the function's own derivatives: HESSE from central
// differences of the gradient, MIGRAD starting from its matrix, and MINOS
// whose inner minimisations use the gradient, each against the same
// analysis from function values alone.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "minuit/core/hesse.hpp"
#include "minuit/core/migrad.hpp"
#include "minuit/core/minos.hpp"
#include "minuit/core/parabolic_errors.hpp"
#include "minuit/core/starting_point.hpp"
#include "test_functions.hpp"

namespace minuit {
namespace {

using testing::sq;

using Gradient = std::function<void(std::span<const double>, std::span<double>)>;

struct Problem {
  std::string name;
  std::function<double(std::span<const double>)> f;
  Gradient g;
  std::vector<double> start;  // MIGRAD starts here
  std::vector<Limits> limits;
};

std::vector<Problem> problems() {
  static const testing::LinearLeastSquares lsq;
  std::vector<Problem> list;
  // A quadratic with strong correlations: HESSE is exact at any step.
  list.push_back({"least squares",
                  [](std::span<const double> p) { return lsq.chi2(p); },
                  [](std::span<const double> p, std::span<double> g) {
                    g[0] = g[1] = g[2] = 0.0;
                    for (std::size_t i = 0; i < lsq.t.size(); ++i) {
                      const double t = lsq.t[i], w = 1.0 / sq(lsq.sigma[i]);
                      const double r = lsq.y[i] - p[0] - p[1] * t - p[2] * t * t;
                      g[0] -= 2 * w * r;
                      g[1] -= 2 * w * r * t;
                      g[2] -= 2 * w * r * t * t;
                    }
                  },
                  {0.0, 0.0, 0.0},
                  std::vector<Limits>(3)});
  // Curved valleys: no quadratic, the errors correlated almost to 1.
  list.push_back({"Rosenbrock", testing::standard_functions()[0].f,
                  [](std::span<const double> x, std::span<double> g) {
                    g[0] = -400 * x[0] * (x[1] - sq(x[0])) - 2 * (1 - x[0]);
                    g[1] = 200 * (x[1] - sq(x[0]));
                  },
                  {-1.2, 1.0}, std::vector<Limits>(2)});
  list.push_back({"Wood", testing::standard_functions()[1].f,
                  [](std::span<const double> x, std::span<double> g) {
                    g[0] = -400 * x[0] * (x[1] - sq(x[0])) - 2 * (1 - x[0]);
                    g[1] = 200 * (x[1] - sq(x[0])) + 20.2 * (x[1] - 1) + 19.8 * (x[3] - 1);
                    g[2] = -360 * x[2] * (x[3] - sq(x[2])) - 2 * (1 - x[2]);
                    g[3] = 180 * (x[3] - sq(x[2])) + 20.2 * (x[3] - 1) + 19.8 * (x[1] - 1);
                  },
                  {-3, -1, -3, -1}, std::vector<Limits>(4)});
  // A skewed profile, and one parameter within limits (internal gradient
  // through the limit transformation).
  list.push_back({"skewed, limited",
                  [](std::span<const double> x) { return sq(x[0] + 0.2 * x[0] * x[0]) + sq(x[1] - x[0]) + sq(x[2] - 0.5 * x[1]); },
                  [](std::span<const double> x, std::span<double> g) {
                    const double u = x[0] + 0.2 * x[0] * x[0];
                    g[0] = 2 * u * (1 + 0.4 * x[0]) - 2 * (x[1] - x[0]);
                    g[1] = 2 * (x[1] - x[0]) - (x[2] - 0.5 * x[1]);
                    g[2] = 2 * (x[2] - 0.5 * x[1]);
                  },
                  {0.3, 0.1, -0.2}, {{}, {true, -3.0, 5.0}, {}}});
  return list;
}

// The objective in internal coordinates, with the function's derivatives
// (external, times dext/dint) when `with_gradient`.
Objective objective(const Problem& p, bool with_gradient) {
  const std::vector<Limits> lim = p.limits;
  auto external = [lim](std::span<const double> x) {
    std::vector<double> u(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) u[i] = to_external(x[i], lim[i]);
    return u;
  };
  Objective::Function value = [f = p.f, external](std::span<const double> x) { return f(external(x)); };
  Objective::Gradient gradient;
  if (with_gradient)
    gradient = [g = p.g, external, lim](std::span<const double> x, std::span<double> grad) {
      g(external(x), grad);
      for (std::size_t i = 0; i < x.size(); ++i) grad[i] *= dext_dint(x[i], lim[i]);
      return true;
    };
  return Objective(std::move(value), lim, std::move(gradient));
}

MinimumState minimum_of(const Problem& p, Tuning& tuning) {
  Objective f = objective(p, false);
  MinimumState s = starting_state(p.start, std::vector<double>(p.start.size(), 0.1), p.limits, tuning);
  EXPECT_TRUE(migrad(f, s, tuning, 5000, 1e-4, silent_report()).converged) << p.name;
  return s;
}

// At the function-value route's minimum, HESSE from the derivatives gives
// the same error matrix, correlations included (within 1 % of the errors),
// in 2n + 1 calls; the function-value route takes O(n^2) calls. Against its
// strategies 1 and 2: at strategy 0 its own matrix of Rosenbrock's function
// is 1 % off the exact one.
TEST(GradientHesse, MatchesTheFunctionValueHesseWithCorrelations) {
  for (const Problem& p : problems())
    for (int strategy : {1, 2}) {
      Tuning tuning;
      tuning.strategy = strategy;
      const MinimumState minimum = minimum_of(p, tuning);
      const std::size_t n = minimum.npar();
      MinimumState by_values = minimum, by_gradient = minimum;
      Objective plain = objective(p, false), derivatives = objective(p, true);
      ASSERT_TRUE(hesse(plain, by_values, tuning, silent_report())) << p.name;
      ASSERT_TRUE(hesse(derivatives, by_gradient, tuning, silent_report())) << p.name;
      EXPECT_EQ(by_gradient.matrix, MatrixStatus::Accurate) << p.name;
      EXPECT_EQ(derivatives.calls(), static_cast<long>(2 * n + 1)) << p.name;
      EXPECT_LT(derivatives.calls(), plain.calls()) << p.name;
      const SymMatrix a = external_covariance(by_values, p.limits, tuning.up);
      const SymMatrix b = external_covariance(by_gradient, p.limits, tuning.up);
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j <= i; ++j) {
          const double scale = std::sqrt(a(i, i) * a(j, j));
          EXPECT_NEAR(b(i, j), a(i, j), 0.01 * scale) << p.name << ", strategy " << strategy << ", V" << i << j;
        }
      EXPECT_LT(by_gradient.edm, 1e-3) << p.name;
    }
}

// MIGRAD with the derivatives reaches the same minimum, and its closing
// matrix (the verifying HESSE from the derivatives, strategy 2) is the
// function-value route's.
TEST(GradientHesse, MigradWithDerivativesEndsAtTheSameMinimumAndMatrix) {
  for (const Problem& p : problems()) {
    Tuning tuning;
    tuning.strategy = 2;
    const MinimumState reference = minimum_of(p, tuning);
    Objective f = objective(p, true);
    MinimumState s = starting_state(p.start, std::vector<double>(p.start.size(), 0.1), p.limits, tuning);
    ASSERT_TRUE(migrad(f, s, tuning, 5000, 1e-4, silent_report()).converged) << p.name;
    EXPECT_NEAR(s.fval, reference.fval, 1e-6 * std::max(1.0, reference.fval)) << p.name;
    const SymMatrix a = external_covariance(reference, p.limits, tuning.up);
    const SymMatrix b = external_covariance(s, p.limits, tuning.up);
    for (std::size_t i = 0; i < s.npar(); ++i) {
      EXPECT_NEAR(s.x[i], reference.x[i], 0.01 * std::sqrt(a(i, i))) << p.name;
      EXPECT_NEAR(std::sqrt(b(i, i)), std::sqrt(a(i, i)), 0.01 * std::sqrt(a(i, i))) << p.name;
    }
  }
}

// MINOS with the derivatives (inner MIGRADs on the gradient, the matrix
// from the gradient route) finds the crossings MINOS finds without them,
// within 1 % of the error, on every parameter of every problem.
TEST(GradientMinos, MatchesMinosWithoutDerivatives) {
  for (const Problem& p : problems()) {
    Tuning tuning;
    MinimumState minimum = minimum_of(p, tuning);
    MinimumState by_values = minimum, by_gradient = minimum;
    Objective plain = objective(p, false), derivatives = objective(p, true);
    ASSERT_TRUE(hesse(plain, by_values, tuning, silent_report()));
    ASSERT_TRUE(hesse(derivatives, by_gradient, tuning, silent_report()));
    update_errors(by_values, p.limits, tuning.up);
    update_errors(by_gradient, p.limits, tuning.up);
    for (std::size_t k = 0; k < minimum.npar(); ++k) {
      const MinosResult a = minos_errors(plain, by_values, k, tuning, 5000, silent_report());
      const MinosResult b = minos_errors(derivatives, by_gradient, k, tuning, 5000, silent_report());
      for (auto [sa, sb] : {std::pair{a.positive, b.positive}, std::pair{a.negative, b.negative}}) {
        ASSERT_EQ(sa.outcome, CrossingOutcome::Found) << p.name << ", parameter " << k;
        ASSERT_EQ(sb.outcome, CrossingOutcome::Found) << p.name << ", parameter " << k;
        EXPECT_NEAR(sb.error, sa.error, 0.01 * std::abs(sa.error)) << p.name << ", parameter " << k;
      }
    }
  }
}

// A parameter F does not depend on, its derivative only round-off (as a
// coefficient that moves no fitted level, measured from a level it moves
// alike): MIGRAD with the derivatives converges and leaves it where it
// was; HESSE reports its second derivative zero and fails, as the
// function-value route does.
TEST(GradientHesse, AParameterWithoutEffectStaysAndItsErrorIsUndetermined) {
  // Round-off of the size a sum of derivatives of levels carries.
  const Problem p{"no effect of z",
                  [](std::span<const double> x) { return 1e3 * sq(x[0] - 1) + 2 * sq(x[1] + x[0]) + 50; },
                  [](std::span<const double> x, std::span<double> g) {
                    g[0] = 2e3 * (x[0] - 1) + 4 * (x[1] + x[0]);
                    g[1] = 4 * (x[1] + x[0]);
                    g[2] = 1e-11 * std::sin(1e7 * x[2]);
                  },
                  {0.0, 0.5, 2.0},
                  std::vector<Limits>(3)};
  for (int strategy : {0, 1, 2}) {
    Tuning tuning;
    tuning.strategy = strategy;
    Objective f = objective(p, true);
    MinimumState s = starting_state(p.start, std::vector<double>{0.1, 0.1, 0.2}, p.limits, tuning);
    migrad(f, s, tuning, 2000, 0.1, silent_report());
    EXPECT_NEAR(s.x[0], 1.0, 1e-3) << "strategy " << strategy;
    EXPECT_NEAR(s.x[1], -1.0, 1e-2) << "strategy " << strategy;
    EXPECT_EQ(s.x[2], 2.0) << "strategy " << strategy << ": z moved";
    EXPECT_FALSE(hesse(f, s, tuning, silent_report())) << "strategy " << strategy;
    EXPECT_EQ(s.status, StatusWord::Failed) << "strategy " << strategy;
    EXPECT_EQ(s.v(2, 1), 0.0) << "the diagonal stand-in";
    Objective values = objective(p, false);
    EXPECT_FALSE(hesse(values, s, tuning, silent_report())) << "from values, strategy " << strategy;
  }
}

}  // namespace
}  // namespace minuit
