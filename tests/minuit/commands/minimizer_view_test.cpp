// The minimiser's query interface as FCN sees it at the final call (IFLAG 3):
// parameters, MINOS errors, the error matrix and the status, read through
// MinimizerView and compared with the closed form and the printed matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "minuit/minuit.hpp"

namespace minuit {
namespace {

// F = (x − a)ᵀ M (x − a) over A, B (limited) and D; C is constant. With D
// fixed, the covariance of A and B is UP·(M restricted to A, B)⁻¹.
constexpr double kM[3][3] = {{2.0, 0.6, 0.1}, {0.6, 1.0, 0.2}, {0.1, 0.2, 3.0}};
double quadratic(std::span<const double> x) {
  const double d[3] = {x[0] - 1.0, x[1] + 1.0, x[3] - 2.0};
  double f = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) f += d[i] * kM[i][j] * d[j];
  return f + x[2] * 0.0;
}

struct Seen {
  int calls3 = 0;
  MinimizerView::Parameter p[5];
  MinimizerView::MinosErrors minos_a, minos_b;
  std::vector<double> covariance;
  MinimizerView::Status status;
};

TEST(MinimizerView, FcnReadsTheMinimisersStateAtTheFinalCall) {
  const std::string stream =
      "view test\n"
      "1 'A' 0.5 0.1\n"
      "2 'B' 0.5 0.1 -5.0 5.0\n"
      "3 'C' 3.0 0\n"
      "4 'D' 2.0 0.1\n"
      "\n"
      "FIX 4\nMIGRAD\nHESSE\nMINOS 0 1\nCALL FCN 3\nSHOW COVARIANCE\nEXIT\n";
  Seen seen;
  const ViewingFcn fcn = [&](int, std::span<double>, double& fval, std::span<const double> xval, int iflag,
                             const Futil&, const MinimizerView& m) {
    fval = quadratic(xval);
    if (iflag != 3) return;
    ++seen.calls3;
    for (int k = 1; k <= 5; ++k) seen.p[k - 1] = m.parameter(k);
    seen.minos_a = m.minos_errors(1);
    seen.minos_b = m.minos_errors(2);
    seen.covariance = m.covariance();
    seen.status = m.status();
    EXPECT_EQ(seen.p[0].value, xval[0]) << "the values are those of the call";
  };
  std::istringstream in(stream);
  std::ostringstream out;
  run_driver(in, out, fcn, {});
  ASSERT_EQ(seen.calls3, 1);

  using Kind = MinimizerView::ParameterKind;
  EXPECT_EQ(seen.p[0].name, "A");
  EXPECT_EQ(seen.p[0].kind, Kind::variable);
  EXPECT_EQ(seen.p[0].internal, 1);
  EXPECT_NEAR(seen.p[0].value, 1.0, 1e-4);
  EXPECT_EQ(seen.p[1].kind, Kind::variable);
  EXPECT_TRUE(seen.p[1].limited);
  EXPECT_EQ(seen.p[1].lower, -5.0);
  EXPECT_EQ(seen.p[1].upper, 5.0);
  EXPECT_EQ(seen.p[2].kind, Kind::constant);
  EXPECT_EQ(seen.p[2].value, 3.0);
  EXPECT_EQ(seen.p[3].kind, Kind::fixed);
  EXPECT_EQ(seen.p[3].internal, 0);
  EXPECT_EQ(seen.p[4].kind, Kind::undefined);

  ASSERT_TRUE(seen.minos_a.negative && seen.minos_a.positive) << "MINOS ran on A";
  EXPECT_LT(*seen.minos_a.negative, 0.0);
  EXPECT_FALSE(seen.minos_b.negative || seen.minos_b.positive) << "MINOS did not run on B";

  // UP·(M_AB)⁻¹ with UP = 1.
  const double det = kM[0][0] * kM[1][1] - kM[0][1] * kM[0][1];
  const double expected[4] = {kM[1][1] / det, -kM[0][1] / det, -kM[0][1] / det, kM[0][0] / det};
  ASSERT_EQ(seen.covariance.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(seen.covariance[i], expected[i], 1e-4 * std::fabs(expected[i])) << i;
  EXPECT_NEAR(seen.p[0].error, std::sqrt(expected[0]), 1e-5);

  // The same matrix the minimiser prints (E10.3) after the final call.
  const std::string text = out.str();
  std::istringstream rows(text.substr(text.rfind(" EXTERNAL ERROR MATRIX.")));
  std::string heading;
  std::getline(rows, heading);
  for (int i = 0; i < 4; ++i) {
    double printed = 0.0;
    rows >> printed;
    EXPECT_NEAR(seen.covariance[i], printed, 5e-4 * std::fabs(printed)) << i;
  }

  EXPECT_EQ(seen.status.istat, 3);
  EXPECT_EQ(seen.status.npari, 2);
  EXPECT_EQ(seen.status.nparx, 4);
  EXPECT_EQ(seen.status.errdef, 1.0);
  EXPECT_NEAR(seen.status.fmin, 0.0, 1e-6);
  EXPECT_TRUE(std::isfinite(seen.status.edm));
  EXPECT_GT(seen.status.calls, 0);
}

// Before any minimisation there is no minimum, no matrix and no EDM.
TEST(MinimizerView, NothingIsInventedBeforeAMinimisation) {
  MinimizerView::Status status;
  std::vector<double> covariance{1.0};
  const ViewingFcn fcn = [&](int, std::span<double>, double& fval, std::span<const double> xval, int iflag,
                             const Futil&, const MinimizerView& m) {
    fval = quadratic(xval);
    if (iflag == 3) {
      status = m.status();
      covariance = m.covariance();
    }
  };
  std::istringstream in("none\n1 'A' 0.5 0.1\n\nCALL FCN 3\nEXIT\n");
  std::ostringstream out;
  run_driver(in, out, fcn, {});
  EXPECT_TRUE(covariance.empty());
  EXPECT_EQ(status.istat, 0);
  EXPECT_TRUE(std::isnan(status.edm));
}

}  // namespace
}  // namespace minuit
