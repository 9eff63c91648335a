#include "start/model_fit.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "predict/levels.hpp"
#include "tests/start/start_fixture.hpp"

namespace u3::start {
namespace {

// In the SO(3) limit xi = 1 the model is eps/(N − 1)·(N(N + 1) − W²), whose
// levels of block (N, 0) are eps/(N − 1)·(N(N + 1) − w(w + 1)), w = N, N − 2,
// …: measured from the ground state (w = N) they are
// eps/(N − 1)·(N(N + 1) − w(w + 1)). In the U(2) limit xi = 0 it is eps·n̂.
TEST(ModelCoefficients, GiveTheModelsLevelsInBothLimits) {
  const int N = 12;
  const double eps = 700.0;
  PredictionSetup so3;
  so3.bent = true;
  so3.N = N;
  so3.hampar = model_coefficients(N, eps, 1.0);
  for (const PredictedLevel& e : predict_levels(so3, nullptr)) {
    const double w = N - 2 * e.label;
    EXPECT_NEAR(e.energy, eps / (N - 1) * (N * (N + 1.0) - w * (w + 1)), 1e-9 * eps) << "v = " << e.label;
  }
  PredictionSetup u2;
  u2.bent = false;
  u2.N = N;
  u2.lmax = 1;
  u2.hampar = model_coefficients(N, eps, 0.0);
  for (const PredictedLevel& e : predict_levels(u2, nullptr))
    EXPECT_NEAR(e.energy, eps * e.label, 1e-9 * eps) << "n = " << e.label << " l = " << e.l;
  EXPECT_EQ(so3.hampar[kP11], 0.0);
  EXPECT_EQ(u2.hampar[kP23], 0.0);
}

// The model's own levels: the best minimum is the (eps, xi) that made them,
// at chi2 0, in both cases, across the range of xi.
TEST(ModelMinima, RecoverTheEpsilonAndXiThatMadeTheLevels) {
  struct Case {
    bool bent;
    int N, lmax, vmax;
    double eps, xi;
  };
  const Case cases[] = {
      {true, 44, 0, 8, 2200.0, 0.80},
      {true, 30, 2, 5, 900.0, 0.97},
      {false, 20, 1, 8, 650.0, 0.15},
      {false, 60, 0, 10, 1200.0, 0.45},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    test::SyntheticLevels s;
    s.bent = c.bent;
    s.N = c.N;
    s.lmax = c.lmax;
    s.vmax = c.vmax;
    s.hampar = model_coefficients(c.N, c.eps, c.xi);
    const FitProblem problem = load_fit_problem(test::write_synthetic(dir, s), std::nullopt);
    Evaluator ev(problem);
    const std::vector<ModelMinimum> minima = model_minima(ev, c.N);
    ASSERT_FALSE(minima.empty());
    const ModelMinimum& best = minima.front();
    EXPECT_NEAR(best.xi, c.xi, 1e-6) << "N = " << c.N;
    EXPECT_NEAR(best.epsilon, c.eps, 1e-5 * c.eps) << "N = " << c.N;
    EXPECT_LT(best.chi2, 1e-4) << "N = " << c.N;
    for (std::size_t i = 1; i < minima.size(); ++i) EXPECT_GE(minima[i].chi2, minima[i - 1].chi2);
  }
}

// --n2 fits the same levels at another N: the xi that fits best moves, the
// levels stay, and every minimum's coefficients are the mapping of its own
// (eps, xi) at that N.
TEST(ModelMinima, MapEachMinimumAtTheProblemsN) {
  test::TempDir dir;
  test::SyntheticLevels s;
  s.N = 44;
  s.vmax = 8;
  s.hampar = model_coefficients(44, 2200.0, 0.8);
  const FitProblem problem = load_fit_problem(test::write_synthetic(dir, s), 50);
  EXPECT_EQ(problem.config.n2, 50);
  Evaluator ev(problem);
  for (const ModelMinimum& m : model_minima(ev, 50)) {
    const Hampar h = model_coefficients(50, m.epsilon, m.xi);
    EXPECT_EQ(m.hampar, h);
    EXPECT_NEAR(m.chi2, ev.chi2(h), 1e-12 * (1 + m.chi2));
  }
}

}  // namespace
}  // namespace u3::start
