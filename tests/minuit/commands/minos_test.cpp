// MINOS on functions whose profiles are known in closed form, read from the
// MINOS table of whole runs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "driver_harness.hpp"
#include "test_functions.hpp"

namespace minuit {
namespace {

using testing::run_stream;
using testing::sq;

struct MinosRow {
  double value = 0, parabolic = 0, negative = 0, positive = 0;
  bool negative_at_limit = false, positive_at_limit = false;
};

// The row of parameter k in the last MINOS table (columns: I4, 1X, A11,
// value G14.5, parabolic error G14.5, negative and positive 14 each).
MinosRow minos_row(const std::string& out, int k) {
  MinosRow r;
  const std::size_t table = out.rfind("MINOS ERRORS");
  if (table == std::string::npos) return r;
  char number[8];
  std::snprintf(number, sizeof number, "%4d ", k);
  const std::size_t at = out.find("\n" + std::string(number), table);
  if (at == std::string::npos) return r;
  const std::string row = out.substr(at + 1, out.find('\n', at + 1) - at - 1) + std::string(72, ' ');
  auto field = [&](std::size_t from, bool* at_limit) {
    const std::string f = row.substr(from, 14);
    if (at_limit) *at_limit = f == "   at limit   ";
    return f.find_first_not_of(' ') == std::string::npos || f == "   at limit   " ? 0.0 : std::stod(f);
  };
  r.value = field(16, nullptr);
  r.parabolic = field(30, nullptr);
  r.negative = field(44, &r.negative_at_limit);
  r.positive = field(58, &r.positive_at_limit);
  return r;
}

TEST(Minos, LinearLeastSquaresGivesTheParabolicErrors) {
  const testing::LinearLeastSquares ls;
  const auto run = run_stream("least squares\n 1 'a' 1 0.1\n 2 'b' 0 0.1\n 3 'c' 1 0.1\n\nMIGRAD\nMINOS\nEXIT\n",
                              [&](std::span<const double> x) { return ls.chi2(x); });
  const auto cov = ls.covariance();
  EXPECT_TRUE(run.printed("FROM MINOS     STATUS=SUCCESSFUL"));
  for (int k = 1; k <= 3; ++k) {
    const double sigma = std::sqrt(cov[k - 1][k - 1]);
    const MinosRow r = minos_row(run.output, k);
    EXPECT_NEAR(r.parabolic, sigma, 1e-3 * sigma) << "parameter " << k;
    EXPECT_NEAR(r.negative, -sigma, 1e-3 * sigma) << "parameter " << k;
    EXPECT_NEAR(r.positive, sigma, 1e-3 * sigma) << "parameter " << k;
  }
  EXPECT_NEAR(run.calls.back().x[0], 1.0, 0.2) << "the final call is at the minimum, not at a MINOS point";
}

// F = ((e^a - 2)/0.5)^2 + ((b - a)/0.3)^2: b follows a, so the profile in a
// is the first term and crosses Fmin + UP at e^a = 2 +- 0.5 sqrt(UP).
TEST(Minos, AsymmetricProfileGivesTheAnalyticCrossings) {
  const auto f = [](std::span<const double> x) { return sq((std::exp(x[0]) - 2) / 0.5) + sq((x[1] - x[0]) / 0.3); };
  for (double up : {1.0, 4.0}) {
    const auto run = run_stream("exponential\n 1 'a' 0.5 0.1\n 2 'b' 0 0.1\n\nSET ERR " + std::to_string(up) +
                                    "\nMIGRAD\nMINOS 0 1\nEXIT\n",
                                f);
    const MinosRow r = minos_row(run.output, 1);
    const double plus = std::log(1 + 0.25 * std::sqrt(up)), minus = std::log(1 - 0.25 * std::sqrt(up));
    EXPECT_NEAR(r.positive, plus, 1e-3 * plus) << "UP " << up;
    EXPECT_NEAR(r.negative, minus, 1e-3 * std::abs(minus)) << "UP " << up;
    EXPECT_EQ(minos_row(run.output, 2).negative, 0.0) << "parameter 2 was not asked for";
  }
}

// Quadratic plus cubic: with b free the profile in a is x^2 + x^3/3 (x = a - 1),
// least at x = 0 and crossing 1 at the roots of x^3 + 3x^2 - 3 = 0.
TEST(Minos, CubicProfileGivesTheRootsOfTheCubic) {
  const auto f = [](std::span<const double> x) {
    const double d = x[0] - 1;
    return d * d + d * d * d / 3 + sq(x[1] - 2 * x[0]);
  };
  const auto run = run_stream("cubic\n 1 'a' 1.2 0.1\n 2 'b' 0 0.1\n\nMIGRAD\nMINOS\nEXIT\n", f);
  // Roots of x^3 + 3x^2 - 3 = 0 on both sides of 0, by Newton from +-1.
  auto root = [](double x) {
    for (int i = 0; i < 50; ++i) x -= (x * x * x + 3 * x * x - 3) / (3 * x * x + 6 * x);
    return x;
  };
  const double plus = 1 + root(1.0), minus = 1 + root(-1.2);
  // The crossing points: the errors are measured from the minimum MIGRAD
  // found, which lies within its tolerance of a = 1.
  const MinosRow r = minos_row(run.output, 1);
  EXPECT_NEAR(r.value + r.positive, plus, 1e-3 * plus);
  EXPECT_NEAR(r.value + r.negative, minus, 1e-3 * std::abs(minus));
}

TEST(Minos, ALimitInsideTheIntervalIsReportedAtLimit) {
  // The profile rises to only 0.36 at the upper limit 1.3; the lower side
  // crosses at a = 0.5.
  const auto f = [](std::span<const double> x) { return sq((x[0] - 1) / 0.5) + sq(x[1] - x[0]); };
  const auto run = run_stream("limited\n 1 'a' 0.8 0.1 0 1.3\n 2 'b' 0 0.1\n\nMIGRAD\nMINOS 0 1\nEXIT\n", f);
  const MinosRow r = minos_row(run.output, 1);
  EXPECT_TRUE(r.positive_at_limit) << run.output;
  EXPECT_NEAR(r.value + r.negative, 0.5, 5e-4) << "the crossing point";
  EXPECT_TRUE(run.printed("    THE POSITIVE MINOS ERROR OF PARAMETER   1 a         , EXCEEDS ITS LIMIT."));
  EXPECT_TRUE(run.printed("STATUS=PROBLEMS"));
  for (const auto& c : run.calls) EXPECT_LE(c.x[0], 1.3) << "FCN never sees a value beyond the limit";
}

// A double well in a: MIGRAD settles in the upper well at a = +1; the MINOS
// excursion to the left falls into the lower well, and minimisation resumes
// from there.
TEST(Minos, ANewMinimumIsAnnouncedAndMinimisationResumes) {
  const auto f = [](std::span<const double> x) { return sq(x[0] * x[0] - 1) + 0.3 * x[0] + sq(x[1] - x[0]); };
  const auto run = run_stream("two wells\n 1 'a' 1.1 0.05\n 2 'b' 1 0.05\n\nMIGRAD\nMINOS\nEXIT\n", f);
  EXPECT_TRUE(run.printed("STATUS=NEW MINIMU")) << run.output;
  EXPECT_TRUE(run.printed("VV   MINOS HAS FOUND A FUNCTION VALUE BELOW THE MINIMUM"));
  EXPECT_LT(run.calls.back().x[0], -0.9) << "the final call is in the lower well";
  EXPECT_EQ(run.result.ending, Ending::Exit);
}

TEST(Minos, BadRequestsAndCallLimits) {
  const std::string header = "parabola\n 1 'A' 0 0.5\n 2 'B' 0 0.5\n 3 'C' 0 0.5\n 4 'K' 3\n\nMIGRAD\n";
  struct Case {
    const char* fact;
    const char* command;
    const char* message;
  };
  const Case cases[] = {
      {"a constant parameter", "MINOS 0 4", " PARAMETER NUMBER    4 NOT VARIABLE. IGNORED."},
      {"an undefined parameter", "MINOS 0 77", " PARAMETER NUMBER   77 NOT VARIABLE. IGNORED."},
      {"nothing valid asked for", "MINOS 0 -5", " THERE ARE NO MINOS ERRORS TO CALCULATE."},
      {"a fixed parameter", "FIX 2\nMINOS 0 2", " PARAMETER NUMBER    2 NOT VARIABLE. IGNORED."},
      {"too few calls", "MINOS 3 1", "FUNCTION CALLS."},
  };
  for (const Case& c : cases) {
    const auto run = run_stream(header + c.command + "\nEXIT\n", testing::parabola);
    EXPECT_TRUE(run.printed(c.message)) << c.fact << "\n" << run.output;
    EXPECT_EQ(run.result.ending, Ending::Exit) << c.fact;
  }
}

TEST(Minos, ErrorsStayUntilAResetAndShowMinosPrintsThem) {
  const auto run = run_stream("parabola\n 1 'A' 0 0.5\n 2 'B' 0 0.5\n 3 'C' 0 0.5\n\nMIGRAD\nMINOS\nSHOW MIN\n"
                              "SET ERR 4\nSHOW MIN\nEXIT\n",
                              testing::parabola);
  const std::size_t shown = run.output.find("**    3 **SHOW MIN");
  const std::size_t again = run.output.find("**    5 **SHOW MIN");
  ASSERT_NE(again, std::string::npos);
  EXPECT_NE(run.output.substr(shown, again - shown).find("MINOS ERRORS"), std::string::npos);
  EXPECT_NE(run.output.find(" THERE ARE NO MINOS ERRORS TO SHOW.", again), std::string::npos)
      << "SET ERRORDEF forgets them";
}

}  // namespace
}  // namespace minuit
