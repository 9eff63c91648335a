// SCAN, CONTOUR and MNCONTOUR on quadratics with known minima and
// covariance, and the binning behind their plots.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "driver_harness.hpp"
#include "minuit/session/printer_plot.hpp"

namespace minuit {
namespace {

using testing::run_stream;

TEST(NiceBins, WidthsAreTwoFiveOrTenTimesAPowerOfTen) {
  struct Case {
    double a, b;
    int n;
    double low, high, width;
  };
  const Case cases[] = {
      {0.0, 1.0, 11, 0.0, 1.0, 0.2},       // nominal 0.1: a mantissa of 1 rounds up to 2
      {0.13, 0.87, 11, 0.1, 0.9, 0.1},     // nominal 0.074 rounds up to 0.1
      {-3.0, 7.0, 6, -4.0, 8.0, 2.0},      // nominal 2
      {2.0, 2.0, 11, 1.8, 2.2, 0.05},      // an empty range is widened by 10%
      {10.0, 0.0, 5, 0.0, 10.0, 2.5},      // reversed ends, nominal 2.5
  };
  for (const Case& c : cases) {
    const Bins b = nice_bins(c.a, c.b, c.n);
    EXPECT_NEAR(b.width, c.width, 1e-12) << c.a << " " << c.b;
    EXPECT_NEAR(b.low, c.low, 1e-12) << c.a << " " << c.b;
    EXPECT_NEAR(b.high, c.high, 1e-12) << c.a << " " << c.b;
    EXPECT_EQ(b.count, static_cast<int>(std::lround((c.high - c.low) / c.width)));
  }
}

// F = d' A d with d = (a - 1, b + 2, c): the marginal covariance of (a, b)
// for UP = 1 is the upper 2x2 block of A^-1.
const double kA[3][3] = {{2.0, 0.6, 0.3}, {0.6, 1.0, -0.2}, {0.3, -0.2, 0.5}};
double quadratic(std::span<const double> x) {
  const double d[3] = {x[0] - 1, x[1] + 2, x[2]};
  double f = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) f += d[i] * kA[i][j] * d[j];
  return f;
}

const std::string kHeader = "quadratic\n 1 'a' 0 0.5\n 2 'b' 0 0.5\n 3 'c' 0 0.5\n\n";

TEST(Mncontour, PointsLieOnTheAnalyticEllipse) {
  // (A^-1) upper block by cofactors.
  const double det = kA[0][0] * (kA[1][1] * kA[2][2] - kA[1][2] * kA[2][1]) -
                     kA[0][1] * (kA[1][0] * kA[2][2] - kA[1][2] * kA[2][0]) +
                     kA[0][2] * (kA[1][0] * kA[2][1] - kA[1][1] * kA[2][0]);
  const double c11 = (kA[1][1] * kA[2][2] - kA[1][2] * kA[1][2]) / det;
  const double c22 = (kA[0][0] * kA[2][2] - kA[0][2] * kA[0][2]) / det;
  const double c12 = -(kA[0][1] * kA[2][2] - kA[0][2] * kA[1][2]) / det;
  const double cdet = c11 * c22 - c12 * c12;
  const auto run = run_stream(kHeader + "MIGRAD\nMNCONTOUR 1 2 12\nEXIT\n", quadratic);
  ASSERT_TRUE(run.printed("   12 POINTS ON CONTOUR.")) << run.output;
  EXPECT_TRUE(run.printed("STATUS=SUCCESSFUL"));
  std::istringstream list(run.output.substr(run.output.rfind("POINTS ON CONTOUR.")));
  std::string line;
  std::getline(list, line);
  std::getline(list, line);  // the names
  int points = 0;
  double first_x = 0, second_y = 0;
  for (int row = 0; row < 6; ++row) {
    std::getline(list, line);
    std::istringstream fields(line);
    int index;
    double x, y;
    while (fields >> index >> x >> y) {
      const double dx = x - 1, dy = y + 2;
      // (dx dy) C^-1 (dx dy)' = UP on the ellipse.
      const double q = (c22 * dx * dx - 2 * c12 * dx * dy + c11 * dy * dy) / cdet;
      EXPECT_NEAR(q, 1.0, 1e-3) << "point " << index;
      if (index == 1) first_x = dx;
      if (index == 2) second_y = dy;
      ++points;
    }
  }
  EXPECT_EQ(points, 12);
  // Counter-clockwise from the largest a: the first point is the MINOS
  // extreme of a, the next one lies above it.
  EXPECT_NEAR(first_x, std::sqrt(c11), 1e-3 * std::sqrt(c11));
  EXPECT_GT(second_y, c12 / std::sqrt(c11));
}

TEST(Mncontour, BadRequests) {
  struct Case {
    const char* command;
    const char* message;
  };
  const Case cases[] = {
      {"MNCONTOUR 1 2 3", " LESS THAN FOUR POINTS REQUESTED."},
      {"MNCONTOUR 1 1", " INVALID PARAMETER NUMBERS."},
      {"MNCONTOUR 1 9", " INVALID PARAMETER NUMBERS."},
      {"MNCONTOUR 0 2", " INVALID PARAMETER NUMBERS."},
      {"CONTOUR 1 7", " INVALID PARAMETER NUMBER(S) REQUESTED.  IGNORED."},
      {"SCAN 5", " PARAMETER   5 NOT VARIABLE."},
  };
  for (const Case& c : cases) {
    const auto run = run_stream(kHeader + "MIGRAD\n" + c.command + "\nEXIT\n", quadratic);
    EXPECT_TRUE(run.printed(c.message)) << c.command << "\n" << run.output;
    EXPECT_EQ(run.result.ending, Ending::Exit) << c.command;
  }
}

TEST(Scan, LeavesTheParameterAtTheBestValueSeen) {
  // From a = 3 with the others at their minimum, the scan from -2 to 4 in
  // steps of 0.5 passes through a = 1 exactly.
  const auto run = run_stream("scan\n 1 'a' 3 0.5\n 2 'b' -2 0.5\n\nSCAN 1 13 -2 4\nCALL FCN 3\nEXIT\n",
                              [](std::span<const double> x) { return (x[0] - 1) * (x[0] - 1) + (x[1] + 2) * (x[1] + 2); });
  EXPECT_TRUE(run.printed("1SCAN OF PARAMETER NO.  1,   a")) << run.output;
  EXPECT_TRUE(run.printed("STATUS=IMPROVED"));
  EXPECT_EQ(run.calls[run.calls.size() - 1].x[0], 1.0) << "the final call at the best point";
  EXPECT_EQ(run.count(4), 1 + 13) << "the start and one call per point";
}

TEST(Contour, MapsTheLevelsAroundTheMinimum) {
  const auto run = run_stream(kHeader + "MIGRAD\nCONTOUR 1 2 2 21\nEXIT\n", quadratic);
  EXPECT_TRUE(run.printed(" Y-AXIS: PARAMETER   2: b")) << run.output;
  EXPECT_TRUE(run.printed(" FUNCTION VALUES: F(I)="));
  // Two errors out, the profile reaches 4 UP along each axis: level 1 is crossed.
  EXPECT_NE(run.output.find('1', run.output.find(" Y-AXIS")), std::string::npos);
}

}  // namespace
}  // namespace minuit
