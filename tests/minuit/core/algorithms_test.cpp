// MIGRAD, HESSE and SIMPLEX on plain functions, without a command stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

#include "minuit/core/hesse.hpp"
#include "minuit/core/line_search.hpp"
#include "minuit/core/migrad.hpp"
#include "minuit/core/minos.hpp"
#include "minuit/core/numerical_gradient.hpp"
#include "minuit/core/parabolic_errors.hpp"
#include "minuit/core/positive_definite.hpp"
#include "minuit/core/simplex.hpp"
#include "minuit/core/starting_point.hpp"
#include "minuit/core/variable_metric.hpp"
#include "test_functions.hpp"

namespace minuit {
namespace {

using testing::LinearLeastSquares;
using testing::TestFunction;

struct Outcome {
  MinimumState state;
  MigradResult result;
  long calls;
};

Outcome minimise(const TestFunction& t, int strategy, double tolerance, double up = 1.0) {
  Tuning tuning;
  tuning.strategy = strategy;
  tuning.up = up;
  Objective f = Objective::of_external(t.f, t.limits);
  MinimumState s = starting_state(t.start, t.step, t.limits, tuning);
  const long maxcalls = 200 + 100 * static_cast<long>(t.start.size()) + 5 * static_cast<long>(t.start.size() * t.start.size());
  const MigradResult r = migrad(f, s, tuning, maxcalls * 4, tolerance, silent_report());
  return {s, r, f.calls()};
}

std::vector<double> external(const Outcome& o, const TestFunction& t) {
  std::vector<double> u;
  for (std::size_t i = 0; i < o.state.npar(); ++i) u.push_back(to_external(o.state.x[i], t.limits[i]));
  return u;
}

TEST(Migrad, ReachesTheKnownMinimaOfTheStandardFunctions) {
  // A tight tolerance, so that the minimum is located to 1e-4 where the
  // function allows; the quartic's flat bottom only allows less.
  for (const TestFunction& t : testing::standard_functions()) {
    for (int strategy = 0; strategy <= 2; ++strategy) {
      const Outcome o = minimise(t, strategy, 1e-6);
      const std::string what = t.name + ", strategy " + std::to_string(strategy);
      EXPECT_TRUE(o.result.converged) << what << ": converged";
      EXPECT_LT(o.state.edm, 1e-9) << what << ": EDM below 1e-3 * tolerance";
      EXPECT_NEAR(o.state.fval, t.fmin, 1e-8) << what << ": the minimum value";
      const std::vector<double> u = external(o, t);
      const double tol = t.name == "Powell quartic" ? 2e-2 : 1e-4;
      for (std::size_t i = 0; i < u.size(); ++i)
        EXPECT_NEAR(u[i], t.minimum[i], tol * std::max(1.0, std::abs(t.minimum[i])))
            << what << ": parameter " << i + 1;
    }
  }
}

TEST(Migrad, DefaultToleranceMeetsItsEdmCriterion) {
  for (const TestFunction& t : testing::standard_functions()) {
    const Outcome o = minimise(t, 1, 0.1);
    EXPECT_TRUE(o.result.converged) << t.name;
    EXPECT_LT(o.state.edm, 1e-4) << t.name << ": EDM below 1e-4 UP";
    EXPECT_EQ(o.state.status, StatusWord::Converged) << t.name;
  }
}

TEST(Migrad, AParameterPinnedAtALimitShowsAsAtLimit) {
  const TestFunction t = testing::standard_functions()[4];
  const Outcome o = minimise(t, 1, 0.1);
  EXPECT_LT(std::abs(std::cos(o.state.x[0])), 1e-3) << "internal value at pi/2: the printed 'at limit' mark";
  EXPECT_LE(to_external(o.state.x[0], t.limits[0]), 2.0) << "never beyond the limit";
}

TEST(Migrad, StopsAtTheCallLimit) {
  const TestFunction t = testing::standard_functions()[0];
  Tuning tuning;
  Objective f(t.f, t.limits);
  MinimumState s = starting_state(t.start, t.step, t.limits, tuning);
  const MigradResult r = migrad(f, s, tuning, 30, 0.1, silent_report());
  EXPECT_FALSE(r.converged);
  EXPECT_TRUE(r.call_limit);
  EXPECT_EQ(s.status, StatusWord::CallLimit);
  EXPECT_LT(f.calls(), 30 + 20) << "the limit is checked before each iteration";
}

// F = (x - 1)^2 + 4 (y + 2)^2 + xy from (0, 0): the diagonal starting
// matrix V = diag(1, 1/4) gives the direction -V g / 2 = (1, -2), along which
// F = 15 t^2 - 34 t + 17 is least at t = 17/15. There g = (-2, -1) and
// EDM = (g^T V g / 2) (1 + 3 DCOVAR) / 2 = 4.25 with DCOVAR = 1. A call limit
// of exactly the calls that first iteration took stops MIGRAD there.
TEST(Migrad, FirstIterationOfAQuadraticByHand) {
  struct FirstIteration : Report {
    long calls = -1;
    void progress(Progress what, int iteration, const MinimumState&, long total_calls) override {
      if (what == Progress::MigradIteration && iteration == 1) calls = total_calls;
    }
  };
  auto run = [](long maxcalls, Report& report) {
    std::vector<Limits> lim(2);
    Objective f([](std::span<const double> x) { return testing::sq(x[0] - 1) + 4 * testing::sq(x[1] + 2) + x[0] * x[1]; },
                lim);
    Tuning tuning;
    const std::vector<double> x0{0.0, 0.0}, step{0.1, 0.1};
    MinimumState s = starting_state(x0, step, lim, tuning);
    s.fval = f(s.x);
    const MigradResult r = migrad(f, s, tuning, maxcalls, 0.1, report);
    return std::make_pair(r, s);
  };
  FirstIteration first;
  ASSERT_TRUE(run(1000, first).first.converged);
  ASSERT_GT(first.calls, 1);
  const auto [r, s] = run(first.calls - 1, silent_report());  // the call before MIGRAD started is not counted
  EXPECT_TRUE(r.call_limit);
  EXPECT_EQ(s.status, StatusWord::CallLimit);
  EXPECT_NEAR(s.x[0], 17.0 / 15.0, 1e-9);
  EXPECT_NEAR(s.x[1], -34.0 / 15.0, 1e-9);
  EXPECT_NEAR(s.edm, 4.25, 1e-8);
}

// F = a0 (x - 1)^2 + a1 (y + 2)^2 + b x y with its own derivatives, and
// the same derivatives left undefined in a region, as a function does where
// it has none.
struct QuadraticWithGradient {
  double a0, a1, b;
  double value(std::span<const double> x) const {
    return a0 * testing::sq(x[0] - 1) + a1 * testing::sq(x[1] + 2) + b * x[0] * x[1];
  }
  Objective objective(std::function<bool(std::span<const double>)> defined = {}) const {
    return Objective([*this](std::span<const double> x) { return value(x); }, std::vector<Limits>(2),
                     [*this, defined](std::span<const double> x, std::span<double> g) {
                       if (defined && !defined(x)) return false;
                       g[0] = 2 * a0 * (x[0] - 1) + b * x[1];
                       g[1] = 2 * a1 * (x[1] + 2) + b * x[0];
                       return true;
                     });
  }
};

// MIGRAD's gradient is the function's own where it gives one (one call,
// exact) and the numerical one where it leaves it undefined (two calls per
// parameter and cycle, within the numerical gradient's accuracy).
TEST(GradientAt, TakesNumericalDerivativesWhereTheFunctionGivesNone) {
  const QuadraticWithGradient q{3.0, 250.0, 1.5};
  Tuning tuning;
  const std::vector<double> step{0.1, 0.1};
  Objective f = q.objective([](std::span<const double> x) { return x[0] < 1.0; });
  for (const double x0 : {0.5, 2.0}) {
    MinimumState s = starting_state(std::vector<double>{x0, 0.7}, step, std::vector<Limits>(2), tuning);
    s.fval = f(s.x);
    const long before = f.calls();
    gradient_at(f, s, tuning);
    const double exact[2] = {6.0 * (x0 - 1) + 1.5 * 0.7, 500.0 * (0.7 + 2) + 1.5 * x0};
    if (x0 < 1.0) {
      EXPECT_EQ(f.calls() - before, 1) << "the function's own at x = " << x0;
      EXPECT_EQ(s.grd[0], exact[0]);
      EXPECT_EQ(s.grd[1], exact[1]);
    } else {
      EXPECT_GE(f.calls() - before, 1 + 4) << "numerical at x = " << x0;
      EXPECT_NEAR(s.grd[0], exact[0], 1e-5 * std::abs(exact[1]));
      EXPECT_NEAR(s.grd[1], exact[1], 1e-5 * std::abs(exact[1]));
    }
  }
}

// With the function's own derivatives HESSE takes its steps from the
// errors, not from steps a numerical gradient would have left: the HESSE
// after MIGRAD (verifying, or the stream's own) costs what a second HESSE
// at the same point costs, however far the starting steps were.
TEST(Migrad, WithItsOwnDerivativesLeavesHesseStepsFittedToTheCurvature) {
  struct VerifyAt : Report {
    const long* calls;
    long at = -1;
    explicit VerifyAt(const long* c) : calls(c) {}
    void note(Note what, double, double) override {
      if (what == Note::MigradVerify) at = *calls;
    }
  };
  for (const int strategy : {0, 1})
    for (const double start_step : {1e-4, 1.0, 30.0}) {
      const QuadraticWithGradient q{3.0, 2e4, 40.0};
      Tuning tuning;
      tuning.strategy = strategy;
      Objective f = q.objective();
      const std::vector<double> x0{5.0, 3.0}, step{start_step, start_step};
      MinimumState s = starting_state(x0, step, std::vector<Limits>(2), tuning);
      long calls = 0;
      Objective counted([&](std::span<const double> x) { ++calls; return f(x); }, std::vector<Limits>(2),
                        [&](std::span<const double> x, std::span<double> g) { ++calls; return f.user_gradient(x, g); });
      VerifyAt report(&calls);
      ASSERT_TRUE(migrad(counted, s, tuning, 1000, 0.1, report).converged);
      long first = calls - report.at;
      // MIGRAD starts from the matrix of the derivatives, accurate: it is
      // not verified, and the stream's HESSE is the first.
      if (report.at < 0) {
        const long before = calls;
        ASSERT_TRUE(hesse(counted, s, tuning, silent_report()));
        first = calls - before;
      }
      const long before = calls;
      ASSERT_TRUE(hesse(counted, s, tuning, silent_report()));
      EXPECT_LE(first, calls - before + 1) << "strategy " << strategy << ", starting step " << start_step;
    }
}

TEST(Migrad, StartingMatrixNotPositiveDefiniteRestartsFromTheDiagonalAtOnce) {
  // With an indefinite starting matrix the EDM is negative: MIGRAD goes on
  // from the diagonal matrix of the gradient it has, exactly as without any
  // matrix, so the first long step comes after as many calls. The restart
  // is part of the set-up, not a pass of its own, even at strategy 0.
  auto calls_before_first_long_step = [](bool indefinite, int strategy) {
    std::vector<double> xs;
    std::vector<Limits> lim(2);
    Objective f(
        [&xs](std::span<const double> x) {
          xs.push_back(x[0]);
          return testing::sq(x[0] - 1) + 4 * testing::sq(x[1] + 2);
        },
        lim);
    Tuning tuning;
    tuning.strategy = strategy;
    const std::vector<double> x0{0.0, 0.0}, step{0.1, 0.1};
    MinimumState s = starting_state(x0, step, lim, tuning);
    s.fval = f(s.x);
    if (indefinite) {
      s.v = SymMatrix::diagonal({1.0, -1.0});
      s.matrix = MatrixStatus::Accurate;
      s.dcovar = 0.0;
    }
    EXPECT_TRUE(migrad(f, s, tuning, 500, 0.1, silent_report()).converged) << "strategy " << strategy;
    return std::find_if(xs.begin(), xs.end(), [](double x) { return x > 0.5; }) - xs.begin();
  };
  for (int strategy = 0; strategy <= 1; ++strategy)
    EXPECT_EQ(calls_before_first_long_step(true, strategy), calls_before_first_long_step(false, strategy))
        << "strategy " << strategy;
}

TEST(Migrad, NegativeSecondDerivativeGetsItsCoordinateSearchAtEveryStrategy) {
  // F = x^4 - 2x^2 curves downwards at 0.3. Without a matrix MIGRAD first
  // searches downhill along the coordinate, up to (strategy + 1) NPAR times:
  // once even at strategy 0 with one parameter. That search starts at the
  // derivative step (1e-3) and grows by at most 5 per point, so it passes
  // 0.005 ... 0.05 from the start; the metric step -Vg/2 would jump 1.09.
  for (int strategy = 0; strategy <= 1; ++strategy) {
    std::vector<double> xs;
    std::vector<Limits> lim(1);
    Objective f(
        [&xs](std::span<const double> x) {
          xs.push_back(x[0]);
          return testing::sq(testing::sq(x[0])) - 2 * testing::sq(x[0]);
        },
        lim);
    Tuning tuning;
    tuning.strategy = strategy;
    const std::vector<double> x0{0.3}, step{0.1};
    MinimumState s = starting_state(x0, step, lim, tuning);
    s.fval = f(s.x);
    EXPECT_TRUE(migrad(f, s, tuning, 500, 0.1, silent_report()).converged) << "strategy " << strategy;
    const auto far = std::find_if(xs.begin(), xs.end(), [](double x) { return std::abs(x - 0.3) > 0.05; });
    EXPECT_TRUE(std::any_of(xs.begin(), far, [](double x) { return std::abs(x - 0.3) > 0.005; }))
        << "strategy " << strategy;
    EXPECT_NEAR(to_external(s.x[0], lim[0]), 1.0, 1e-3) << "strategy " << strategy;
  }
}

TEST(Migrad, NonFiniteFunctionValuesStopCleanly) {
  struct Case {
    const char* fact;
    std::function<double(std::span<const double>)> f;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"NaN everywhere", [nan](std::span<const double>) { return nan; }},
      {"infinity everywhere", [inf](std::span<const double>) { return inf; }},
      {"NaN away from the start", [nan](std::span<const double> x) { return x[0] == 1.0 ? 1.0 : nan; }},
      {"NaN beyond a wall, minimum behind it",
       [nan](std::span<const double> x) { return x[0] > 1.5 ? nan : testing::sq(x[0] - 2) + testing::sq(x[1]); }},
  };
  for (const Case& c : cases) {
    Tuning tuning;
    std::vector<double> x0{1.0, 1.0}, step{0.1, 0.1};
    std::vector<Limits> lim(2);
    Objective f(c.f, lim);
    MinimumState s = starting_state(x0, step, lim, tuning);
    const MigradResult r = migrad(f, s, tuning, 500, 0.1, silent_report());
    EXPECT_LE(f.calls(), 600) << c.fact << ": no endless loop";
    if (std::string(c.fact).find("wall") == std::string::npos) {
      EXPECT_FALSE(r.converged) << c.fact;
      EXPECT_EQ(s.status, StatusWord::Failed) << c.fact;
    }
    SimplexResult sr = simplex(f, s, tuning, 300, 0.1, silent_report());
    (void)sr;
    EXPECT_LE(f.calls(), 1000) << c.fact << ": SIMPLEX ends too";
  }
}

// The closed-form covariance of a linear least-squares problem, for a
// chi-square with UP = 1 (one sigma) and UP = 4 (two sigma), and for half
// the chi-square (a -log likelihood) with UP = 0.5.
TEST(Hesse, ReproducesTheClosedFormCovariance) {
  const LinearLeastSquares problem;
  const auto cov = problem.covariance();
  struct Case {
    const char* fact;
    double scale;  // FCN = scale * chi2
    double up;
    double expected_factor;  // covariance = factor * (A'WA)^-1
  };
  const Case cases[] = {
      {"chi-square, UP = 1", 1.0, 1.0, 1.0},
      {"-log likelihood, UP = 0.5", 0.5, 0.5, 1.0},
      {"chi-square, UP = 4: two-sigma errors", 1.0, 4.0, 4.0},
  };
  for (const Case& c : cases) {
    for (int strategy = 0; strategy <= 2; ++strategy) {
      Tuning tuning;
      tuning.up = c.up;
      tuning.strategy = strategy;
      std::vector<Limits> lim(3);
      Objective f([&](std::span<const double> p) { return c.scale * problem.chi2(p); }, lim);
      std::vector<double> x0{0.0, 0.0, 0.0}, step{0.1, 0.1, 0.1};
      MinimumState s = starting_state(x0, step, lim, tuning);
      ASSERT_TRUE(migrad(f, s, tuning, 2000, 0.1 * c.up, silent_report()).converged) << c.fact;
      ASSERT_TRUE(hesse(f, s, tuning, silent_report())) << c.fact;
      EXPECT_EQ(s.matrix, MatrixStatus::Accurate) << c.fact;
      const SymMatrix e = external_covariance(s, lim, c.up);
      update_errors(s, lim, c.up);
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
          EXPECT_NEAR(e(i, j), c.expected_factor * cov[i][j], 1e-3 * std::abs(c.expected_factor * cov[i][i]))
              << c.fact << ", strategy " << strategy << ": element " << i << j;
        EXPECT_NEAR(s.werr[i], std::sqrt(c.expected_factor * cov[i][i]),
                    1e-3 * std::sqrt(c.expected_factor * cov[i][i]))
            << c.fact << ": error of parameter " << i + 1;
      }
      EXPECT_LT(s.edm, 1e-4 * c.up) << c.fact;
    }
  }
}

// HESSE straight after the definitions (steps 0.1, as a user gives them),
// at a known minimum: the errors sqrt(E_ii) within 1 % of those of the exact
// Hessian at every strategy. The curved valleys punish one-sided
// off-diagonal differences taken with steps larger than the gradient's.
TEST(Hesse, AloneAtAKnownMinimumGivesTheExactErrors) {
  const LinearLeastSquares lsq;
  const auto cov = lsq.covariance();
  // The least-squares minimum C A'W y and its Hessian 2 C^-1, from C.
  std::vector<double> b(3, 0.0), lsq_minimum(3, 0.0);
  for (std::size_t k = 0; k < lsq.t.size(); ++k) {
    const double row[3] = {1.0, lsq.t[k], lsq.t[k] * lsq.t[k]};
    for (int r = 0; r < 3; ++r) b[r] += row[r] * lsq.y[k] / testing::sq(lsq.sigma[k]);
  }
  SymMatrix c(3);
  for (int r = 0; r < 3; ++r)
    for (int s = 0; s <= r; ++s) c.set(r, s, cov[r][s]);
  for (int r = 0; r < 3; ++r)
    for (int s = 0; s < 3; ++s) lsq_minimum[r] += cov[r][s] * b[s];
  SymMatrix lsq_hessian;
  ASSERT_TRUE(invert(c, lsq_hessian));
  for (int r = 0; r < 3; ++r)
    for (int s = 0; s <= r; ++s) lsq_hessian.set(r, s, 2.0 * lsq_hessian(r, s));

  auto matrix = [](std::size_t n, std::initializer_list<std::tuple<int, int, double>> elements) {
    SymMatrix m(n);
    for (auto [i, j, h] : elements) m.set(i, j, h);
    return m;
  };
  struct Case {
    const char* name;
    std::function<double(std::span<const double>)> f;
    std::vector<double> minimum;
    SymMatrix hessian;
  };
  const std::vector<TestFunction> standard = testing::standard_functions();
  const Case cases[] = {
      {"Rosenbrock", standard[0].f, {1, 1}, matrix(2, {{0, 0, 802}, {1, 0, -400}, {1, 1, 200}})},
      {"Wood", standard[1].f, {1, 1, 1, 1},
       matrix(4, {{0, 0, 802}, {1, 0, -400}, {1, 1, 220.2}, {3, 1, 19.8}, {2, 2, 722}, {3, 2, -360}, {3, 3, 200.2}})},
      {"linear least squares", [&](std::span<const double> p) { return lsq.chi2(p); }, lsq_minimum, lsq_hessian},
  };
  for (const Case& t : cases) {
    const std::size_t n = t.minimum.size();
    SymMatrix exact;
    ASSERT_TRUE(invert(t.hessian, exact)) << t.name;
    for (int strategy = 0; strategy <= 2; ++strategy) {
      Tuning tuning;
      tuning.strategy = strategy;
      std::vector<Limits> lim(n);
      Objective f(t.f, lim);
      MinimumState s = starting_state(t.minimum, std::vector<double>(n, 0.1), lim, tuning);
      s.fval = f(s.x);
      ASSERT_TRUE(hesse(f, s, tuning, silent_report())) << t.name;
      EXPECT_EQ(s.matrix, MatrixStatus::Accurate) << t.name;
      const SymMatrix e = external_covariance(s, lim, tuning.up);
      for (std::size_t i = 0; i < n; ++i) {
        const double sigma = std::sqrt(2.0 * tuning.up * exact(i, i));
        EXPECT_NEAR(std::sqrt(e(i, i)), sigma, 0.01 * sigma)
            << t.name << ", strategy " << strategy << ": error of parameter " << i + 1;
      }
    }
  }
}

// The diagonal step HESSE settles on is the one whose sagitta is its aim
// 4 epsma2 (|F| + UP): on a(x - 1)^2 + c, G2 = 2a exactly, so the step is
// sqrt(8 epsma2 (|c| + UP) / 2a), from larger or smaller starting steps.
TEST(Hesse, SettlesOnTheStepOfItsAimedSagitta) {
  struct Case {
    double a, c, up, start_step;
    int strategy;
  };
  const Case cases[] = {
      {3.0, 5.0, 1.0, 0.1, 1}, {3.0, 5.0, 1.0, 2e-3, 0}, {0.02, -40.0, 0.5, 0.1, 2}, {2e4, 0.0, 4.0, 10.0, 1},
  };
  for (const Case& c : cases) {
    Tuning tuning;
    tuning.up = c.up;
    tuning.strategy = c.strategy;
    std::vector<Limits> lim(1);
    Objective f([&](std::span<const double> x) { return c.a * testing::sq(x[0] - 1.0) + c.c; }, lim);
    const std::vector<double> x0{1.0}, step{c.start_step};
    MinimumState s = starting_state(x0, step, lim, tuning);
    s.fval = f(s.x);
    ASSERT_TRUE(hesse(f, s, tuning, silent_report()));
    const double aim = std::sqrt(8.0 * tuning.prec.epsma2 * (std::abs(c.c) + c.up) / (2.0 * c.a));
    EXPECT_NEAR(s.dirin[0], aim, 1e-6 * aim) << "a " << c.a << ", c " << c.c << ", start " << c.start_step;
    EXPECT_NEAR(s.g2[0], 2.0 * c.a, 1e-6 * c.a) << "a " << c.a;
  }
}

// MINOS along a profile that is no parabola: with y free, F = (x + 0.2 x^2)^2
// + (y - x)^2 has the profile u^2, u = x + 0.2 x^2, which crosses UP where
// u = +-sqrt(UP), at the roots of 0.2 x^2 + x -+ sqrt(UP) = 0. The crossing
// search stops within 0.01 of its unit, the parabolic error (1 here), and
// within 0.01 UP of the level.
TEST(Minos, CrossingsOfAProfileKnownInClosedForm) {
  for (double up : {1.0, 0.5}) {
    Tuning tuning;
    tuning.up = up;
    const TestFunction t{"skewed", [](std::span<const double> x) {
                           return testing::sq(x[0] + 0.2 * x[0] * x[0]) + testing::sq(x[1] - x[0]);
                         },
                         {0.3, 0.1}, {0.1, 0.1}, {{}, {}}, {0, 0}, 0.0};
    Objective f = Objective::of_external(t.f, t.limits);
    MinimumState s = starting_state(t.start, t.step, t.limits, tuning);
    ASSERT_TRUE(migrad(f, s, tuning, 2000, 1e-4, silent_report()).converged);
    ASSERT_TRUE(hesse(f, s, tuning, silent_report()));
    update_errors(s, f.limits(), up);
    const MinosResult r = minos_errors(f, s, 0, tuning, 2000, silent_report());
    ASSERT_EQ(r.positive.outcome, CrossingOutcome::Found) << "UP " << up;
    ASSERT_EQ(r.negative.outcome, CrossingOutcome::Found) << "UP " << up;
    const double root = std::sqrt(up);
    const double plus = (-1.0 + std::sqrt(1.0 + 0.8 * root)) / 0.4, minus = (-1.0 + std::sqrt(1.0 - 0.8 * root)) / 0.4;
    const double u = to_external(s.x[0], t.limits[0]), tolerance = 0.01 * s.werr[0];
    EXPECT_NEAR(u + r.positive.error, plus, tolerance) << "UP " << up;
    EXPECT_NEAR(u + r.negative.error, minus, tolerance) << "UP " << up;
  }
}

TEST(Hesse, ZeroSecondDerivativeFailsWithADiagonalMatrix) {
  Tuning tuning;
  std::vector<Limits> lim(2);
  Objective f([](std::span<const double> x) { return testing::sq(x[0]); }, lim);  // flat in x[1]
  std::vector<double> x0{0.0, 0.0}, step{0.1, 0.1};
  MinimumState s = starting_state(x0, step, lim, tuning);
  s.fval = f(s.x);
  EXPECT_FALSE(hesse(f, s, tuning, silent_report()));
  EXPECT_EQ(s.status, StatusWord::Failed);
  EXPECT_EQ(s.matrix, MatrixStatus::Approximate);
  EXPECT_EQ(s.v(0, 1), 0.0) << "the diagonal stand-in";
}

TEST(PositiveDefinite, IndefiniteMatrixIsForcedAndMarked) {
  SymMatrix m(2);
  m.set(0, 0, 1.0);
  m.set(1, 1, 1.0);
  m.set(0, 1, 2.0);  // eigenvalues -1 and 3
  MatrixStatus status = MatrixStatus::Accurate;
  EXPECT_TRUE(make_positive_definite(m, status, Precision::machine(), "TEST", silent_report()));
  EXPECT_EQ(status, MatrixStatus::ForcedPosDef);
  const std::vector<double> ev = eigenvalues(m);
  EXPECT_GT(ev.front(), 0.0) << "positive-definite afterwards";
  SymMatrix good = SymMatrix::diagonal({2.0, 3.0});
  status = MatrixStatus::Accurate;
  EXPECT_FALSE(make_positive_definite(good, status, Precision::machine(), "TEST", silent_report()));
  EXPECT_EQ(status, MatrixStatus::Accurate) << "a positive-definite matrix is left alone";
  EXPECT_EQ(good(1, 1), 3.0);
}

TEST(VariableMetric, UpdateSatisfiesTheQuasiNewtonCondition) {
  // After the update, V gamma = 2 delta (V approximates 2 H^-1).
  SymMatrix v = SymMatrix::diagonal({1.0, 1.0, 1.0});
  const std::vector<double> delta{0.3, -0.1, 0.2}, gamma{1.0, -0.5, 0.9};
  update_metric(v, delta, gamma, 1.0);
  for (std::size_t i = 0; i < 3; ++i) {
    double vg = 0;
    for (std::size_t j = 0; j < 3; ++j) vg += v(i, j) * gamma[j];
    EXPECT_NEAR(vg, 2 * delta[i], 1e-12) << "row " << i;
  }
}

TEST(LineSearch, FindsTheMinimumOfAParabolaAlongTheStep) {
  std::vector<Limits> lim(1);
  Objective f([](std::span<const double> x) { return testing::sq(x[0] - 3.0); }, lim);
  const std::vector<double> x0{0.0}, step{1.0};
  const LineSearchResult r = line_search(f, x0, 9.0, step, -6.0, 0.05, Precision::machine());
  EXPECT_NEAR(r.lambda, 3.0, 0.05 * 3) << "lambda within the tolerance of the true minimum";
  EXPECT_LT(r.fval, 9.0);
  EXPECT_LE(f.calls(), 12) << "at most 12 points";
}

TEST(LineSearch, TheScaleOfTheFunctionChangesNothing) {
  // F = scale (lambda - 2)^2: lambda = 1, then the parabola's minimum 2,
  // where the three-point parabola proposes 2 again and the search stops.
  // Only a curvature <= 0 may send it to a maximal step, whatever the scale.
  for (double scale : {1.0, 1.0e-9, 1.0e-14, 1.0e9}) {
    std::vector<Limits> lim(1);
    Objective f([scale](std::span<const double> x) { return scale * testing::sq(x[0] - 2.0); }, lim);
    const std::vector<double> x0{0.0}, step{1.0};
    const LineSearchResult r = line_search(f, x0, 4.0 * scale, step, -4.0 * scale, 0.05, Precision::machine());
    EXPECT_DOUBLE_EQ(r.lambda, 2.0) << "scale " << scale;
    EXPECT_EQ(f.calls(), 2) << "scale " << scale;
  }
}

TEST(Simplex, TheValueItEndsWithIsTheFunctionAtItsPoint) {
  // Started at the minimum (as after MIGRAD) no search step improves: the
  // start stays the best vertex, with its own value 5, never 0, and the
  // status says no progress was made.
  std::vector<Limits> lim(2);
  Objective f([](std::span<const double> x) { return 5.0 + testing::sq(x[0] - 1) + testing::sq(x[1]); }, lim);
  Tuning tuning;
  const std::vector<double> x0{1.0, 0.0}, step{0.1, 0.1};
  MinimumState s = starting_state(x0, step, lim, tuning);
  s.fval = f(s.x);
  simplex(f, s, tuning, 200, 0.1, silent_report());
  EXPECT_EQ(s.fval, 5.0);
  EXPECT_EQ(s.fval, f(s.x));
  EXPECT_EQ(s.status, StatusWord::Unchanged);
}

TEST(Simplex, ConvergesOnRosenbrock) {
  const TestFunction t = testing::standard_functions()[0];
  Tuning tuning;
  Objective f(t.f, t.limits);
  MinimumState s = starting_state(t.start, t.step, t.limits, tuning);
  const SimplexResult r = simplex(f, s, tuning, 2000, 1e-6, silent_report());
  EXPECT_TRUE(r.converged);
  EXPECT_NEAR(s.x[0], 1.0, 2e-2);
  EXPECT_NEAR(s.x[1], 1.0, 4e-2);
  EXPECT_LT(s.edm, 1e-6) << "the spread of the simplex";
}

}  // namespace
}  // namespace minuit
