#include "start/least_squares.hpp"

#include <gtest/gtest.h>
#include <gsl/gsl_errno.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "common/run.hpp"
#include "fit/chisqre.hpp"
#include "fit/fit_context.hpp"
#include "tests/start/start_fixture.hpp"
#include "tests/support.hpp"

namespace u3::start {
namespace {

// Water's kind of bending Hamiltonian at N = 44 (P11, P23, P46), and the
// linear example's kind at N = 20 (P11, P21 held, P22, P23), each with the
// definitions that free its coefficients.
struct Truth {
  test::SyntheticLevels levels;
  std::vector<int> free;
};

Truth bent_truth() {
  Truth t;
  t.levels.bent = true;
  t.levels.N = 44;
  t.levels.vmax = 8;
  t.levels.hampar[kP11] = 460.0;
  t.levels.hampar[kP23] = -13.0;
  t.levels.hampar[12] = 0.00107;
  t.free = {kP11, kP23, 12};
  return t;
}

Truth linear_truth() {
  Truth t;
  t.levels.bent = false;
  t.levels.N = 20;
  t.levels.lmax = 2;
  t.levels.vmax = 6;
  t.levels.hampar[kP11] = 640.0;
  t.levels.hampar[1] = -2.0;
  t.levels.hampar[2] = 2.0;
  t.levels.hampar[kP23] = -1.8;
  t.free = {kP11, 2, kP23};
  return t;
}

Definitions definitions_of(const Truth& t) {
  Definitions d = default_definitions();
  d[kP11].step = d[kP23].step = 0.0;
  for (std::size_t k = 0; k < d.size(); ++k) d[k].value = t.levels.hampar[k];
  for (int k : t.free) d[static_cast<std::size_t>(k)].step = 1.0;
  return d;
}

// The residuals are u3fit's: their squares sum to what chisqre returns,
// at coefficients away from any fit, in both cases.
TEST(Evaluator, ChiSquareIsTheFitsOwn) {
  for (Truth t : {bent_truth(), linear_truth()}) {
    test::TempDir dir;
    const std::string config = test::write_synthetic(dir, t.levels);
    const FitProblem problem = load_fit_problem(config, std::nullopt);
    Hampar away = t.levels.hampar;
    away[kP11] *= 0.9;
    away[kP23] *= 1.05;
    Evaluator ev(problem);
    const double ours = ev.chi2(away);
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    FitContext context;
    Evaluation fit;
    testing_support::stdout_of([&] { fit = chisqre(away, 4, 0, context); });
    std::filesystem::current_path(cwd);
    const double fits = fit.chi2;
    EXPECT_EQ(static_cast<int>(ev.size()), fit.number_data);
    EXPECT_NEAR(ours, fits, 1e-12 * fits) << (t.levels.bent ? "bent" : "linear");
    EXPECT_GT(ours, 1.0);
  }
}

// The exact Jacobian against central differences of the residuals, every
// coefficient's column, at a table of points of both cases: the truth, a
// point away from it, and one where every term the levels feel is on.
TEST(Evaluator, JacobianAgreesWithDifferences) {
  for (Truth t : {bent_truth(), linear_truth()}) {
    test::TempDir dir;
    const FitProblem problem = load_fit_problem(test::write_synthetic(dir, t.levels), std::nullopt);
    Evaluator ev(problem);
    const Coefficients size = natural_sizes(ev, problem.config.n2, t.levels.hampar);
    Hampar away = t.levels.hampar, busy = t.levels.hampar;
    away[kP11] *= -0.8;
    away[kP23] *= 1.3;
    for (std::size_t k = 0; k < busy.size(); ++k) busy[k] += 0.1 * (k % 2 == 0 ? 1.0 : -1.0) * size[k];
    const std::size_t n = ev.size();
    for (const Hampar& at : {t.levels.hampar, away, busy}) {
      std::vector<double> r(n), up(n), down(n);
      std::vector<CoefficientGradient> J(n);
      ASSERT_TRUE(ev.residuals_and_jacobian(at, r, J));
      for (std::size_t k = 0; k < at.size(); ++k) {
        // An l-dependent term fitted to l = 0 alone has no natural size:
        // a step of the size of its neighbours' shows its column is 0.
        const double h = 1e-5 * (size[k] > 0.0 ? size[k] : size[kP23] * 1e-3);
        Hampar plus = at, minus = at;
        plus[k] += h;
        minus[k] -= h;
        ev.residuals(plus, up);
        ev.residuals(minus, down);
        double largest = 0.0;
        for (std::size_t i = 0; i < n; ++i) largest = std::max(largest, std::fabs(J[i][k]));
        for (std::size_t i = 0; i < n; ++i)
          EXPECT_NEAR(J[i][k], (up[i] - down[i]) / (2.0 * h), 1e-6 * largest + 1e-9 / h)
              << (t.levels.bent ? "bent" : "linear") << " level " << i << " " << kHamparNames[k];
      }
    }
  }
}

// Where every level is degenerate (all coefficients 0) the derivatives do
// not hold, and the run falls back to differences.
TEST(Evaluator, JacobianRefusedWhereLevelsAreDegenerate) {
  for (Truth t : {bent_truth(), linear_truth()}) {
    test::TempDir dir;
    const FitProblem problem = load_fit_problem(test::write_synthetic(dir, t.levels), std::nullopt);
    Evaluator ev(problem);
    std::vector<double> r(ev.size());
    std::vector<CoefficientGradient> J(ev.size());
    EXPECT_FALSE(ev.residuals_and_jacobian(Hampar{}, r, J)) << (t.levels.bent ? "bent" : "linear");
  }
}

// The solver reaches the coefficients that made the levels from starts far
// from them (P11 off by a half, P23 by up to 35 %, the small terms at 0).
TEST(LeastSquaresRun, RecoversTheCoefficientsFromFarStarts) {
  const double factors[][2] = {{0.5, 1.0}, {1.5, 1.0}, {1.0, 0.65}, {1.3, 1.25}};
  for (Truth t : {bent_truth(), linear_truth()}) {
    test::TempDir dir;
    const FitProblem problem = load_fit_problem(test::write_synthetic(dir, t.levels), std::nullopt);
    Evaluator ev(problem);
    const Coefficients scale = natural_sizes(ev, problem.config.n2, t.levels.hampar);
    for (const auto& f : factors) {
      Hampar start = t.levels.hampar;
      start[kP11] *= f[0];
      start[kP23] *= f[1];
      for (int k : t.free)
        if (k != kP11 && k != kP23) start[static_cast<std::size_t>(k)] = 0.0;
      const StartRun run = least_squares_run(problem, start, t.free, scale);
      const std::string which = std::string(t.levels.bent ? "bent" : "linear") + " from P11 x " +
                                std::to_string(f[0]) + ", P23 x " + std::to_string(f[1]);
      EXPECT_TRUE(run.converged) << which;
      EXPECT_LT(run.chi2, 1e-8) << which;
      for (int k : t.free)
        EXPECT_NEAR(run.hampar[static_cast<std::size_t>(k)], t.levels.hampar[static_cast<std::size_t>(k)],
                    1e-6 * std::fabs(t.levels.hampar[static_cast<std::size_t>(k)]))
            << which << " " << kHamparNames[static_cast<std::size_t>(k)];
      EXPECT_GT(run.evaluations, 0);
    }
  }
}

// The whole search from the model's starts: the best minimum it lists is
// the truth, physical; the minima are distinct and best first; every start
// is counted once; the number of threads changes nothing.
TEST(Search, FindsTheTruthBestFirstWhateverTheThreads) {
  const Truth t = bent_truth();
  test::TempDir dir;
  const FitProblem problem = load_fit_problem(test::write_synthetic(dir, t.levels), std::nullopt);
  Evaluator ev(problem);
  const std::vector<ModelMinimum> model = model_minima(ev, problem.config.n2);
  SearchOptions options;
  options.starts = 6;
  options.seed = 7;
  options.threads = 1;
  const SearchResult one = search(problem, definitions_of(t), model, options);
  options.threads = 3;
  const SearchResult three = search(problem, definitions_of(t), model, options);

  EXPECT_EQ(one.free, t.free);
  ASSERT_FALSE(one.minima.empty());
  const SearchMinimum& best = one.minima.front();
  EXPECT_LT(best.chi2, 1e-8);
  EXPECT_EQ(best.level_class, LevelClass::physical);
  EXPECT_EQ(best.dof, static_cast<int>(ev.size()) - 3);
  for (int k : t.free)
    EXPECT_NEAR(best.hampar[static_cast<std::size_t>(k)], t.levels.hampar[static_cast<std::size_t>(k)],
                1e-6 * std::fabs(t.levels.hampar[static_cast<std::size_t>(k)]));
  int counted = one.not_converged;
  for (std::size_t m = 0; m < one.minima.size(); ++m) {
    counted += one.minima[m].starts;
    if (m > 0) {
      EXPECT_GT(one.minima[m].chi2, one.minima[m - 1].chi2 * (1 + 1e-7));
    }
  }
  EXPECT_EQ(counted, options.starts);
  // Each converged run is counted with a minimum it reached: the same χ²
  // (the mirror minimum among them is not merged into the truth).
  EXPECT_GE(one.minima.size(), 2u);
  for (const StartRun& r : one.runs) {
    if (!r.converged) continue;
    EXPECT_TRUE(std::any_of(one.minima.begin(), one.minima.end(), [&](const SearchMinimum& m) {
      return std::fabs(m.chi2 - r.chi2) <= 1e-6 * std::max(1.0, r.chi2);
    })) << r.chi2;
  }
  ASSERT_EQ(one.runs.size(), three.runs.size());
  for (std::size_t s = 0; s < one.runs.size(); ++s) {
    EXPECT_EQ(one.runs[s].start, three.runs[s].start);
    EXPECT_EQ(one.runs[s].hampar, three.runs[s].hampar);
  }
}

// Runs that end at one minimum are listed once, with their count, though a
// coefficient whose value there is 0 ends at a different round-off in each
// (within 1e-6 natural sizes, not within 1e-3 of itself); runs at distinct
// minima are never merged: each minimum counts exactly the runs that ended
// at its chi-square.
TEST(Search, ListsEachMinimumOnceWithTheRunsThatReachedIt) {
  Truth t = bent_truth();
  t.levels.hampar[12] = 0.0;
  test::TempDir dir;
  const FitProblem problem = load_fit_problem(test::write_synthetic(dir, t.levels), std::nullopt);
  Evaluator ev(problem);
  SearchOptions options;
  options.starts = 8;
  options.seed = 3;
  const SearchResult s = search(problem, definitions_of(t), model_minima(ev, problem.config.n2), options);
  ASSERT_FALSE(s.minima.empty());
  const auto runs_at = [&](double chi2) {
    return std::count_if(s.runs.begin(), s.runs.end(), [&](const StartRun& r) {
      return r.converged && std::fabs(r.chi2 - chi2) <= 1e-6 * std::max(1.0, chi2);
    });
  };
  EXPECT_LT(s.minima.front().chi2, 1e-8);
  EXPECT_GE(runs_at(s.minima.front().chi2), 2) << "the truth is reached from more than one start";
  for (const SearchMinimum& m : s.minima) EXPECT_EQ(m.starts, runs_at(m.chi2)) << "minimum at chi2 " << m.chi2;
}

// The starts: reproducible from the seed and different for another; P11
// takes both signs round the model minimum; a held coefficient keeps its
// definition's value; a free one stays within its natural size.
TEST(DrawStarts, CoverBothSignsOfP11AndKeepHeldValues) {
  ModelMinimum m;
  m.hampar[kP11] = 100.0;
  m.hampar[kP23] = -9.0;
  Definitions d = default_definitions();
  d[12].step = 0.1;
  d[2].value = 5.0;  // held
  Coefficients scale{};
  scale.fill(1.0);
  scale[12] = 0.004;
  SearchOptions o;
  o.starts = 40;
  const std::vector<Hampar> a = draw_starts({m}, d, scale, o), b = draw_starts({m}, d, scale, o);
  o.seed = 2;
  const std::vector<Hampar> c = draw_starts({m}, d, scale, o);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  int positive = 0;
  for (const Hampar& h : a) {
    positive += h[kP11] > 0;
    EXPECT_GE(std::fabs(h[kP11]), 50.0);
    EXPECT_LE(std::fabs(h[kP11]), 150.0);
    EXPECT_LT(h[kP23], 0.0);
    EXPECT_LE(std::fabs(h[12]), 0.004);
    EXPECT_EQ(h[2], 5.0);
  }
  EXPECT_EQ(positive, 20);
}

// What an evaluation throws inside one of GSL's callbacks stops there: GSL
// gets its error code, the reason is kept for the run's end.
TEST(GslCallback, AnExceptionBecomesGslsErrorCodeWithItsReason) {
  std::string failure;
  EXPECT_EQ(gsl_callback(failure, [] { return GSL_SUCCESS; }), GSL_SUCCESS);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(gsl_callback(failure, []() -> int { throw FatalError("DSTEVR refused its argument 4"); }), GSL_EBADFUNC);
  EXPECT_EQ(failure, "DSTEVR refused its argument 4");
  EXPECT_EQ(gsl_callback(failure, []() -> int { throw 7; }), GSL_EBADFUNC);
  EXPECT_EQ(failure, "an evaluation failed");
}

}  // namespace
}  // namespace u3::start
