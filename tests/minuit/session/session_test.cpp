// The session without a command stream: parameters defined, MIGRAD and
// HESSE run, the minimum reset and its table printed, all through the
// session's own operations.
#include "minuit/session/session.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "minuit/session/session_algorithms.hpp"

namespace minuit {
namespace {

// F = (x1 - 1)^2 + 4 (x2 + 2)^2: minimum at (1, -2), errors 1 and 1/2 for UP 1.
const ViewingFcn kParabola = [](int, std::span<double>, double& f, std::span<const double> x, int, const Futil&,
                                const MinimizerView&) {
  f = (x[0] - 1) * (x[0] - 1) + 4 * (x[1] + 2) * (x[1] + 2);
};

class SessionOnAParabola : public ::testing::Test {
 protected:
  SessionOnAParabola() : s(kParabola, {}, out) {
    s.settings.print_level = -1;
    Definition d;
    d.kind = Definition::Kind::Define;
    d.number = 1, d.name = "X1        ", d.value = 0, d.step = 0.1;
    EXPECT_TRUE(s.define(d));
    d.number = 2, d.name = "X2        ", d.value = 0, d.step = 0.1;
    EXPECT_TRUE(s.define(d));
  }
  std::string table(TableShown shown) {
    out.str("");
    s.print_table(shown);
    return out.str();
  }
  std::ostringstream out;
  Session s;
};

TEST_F(SessionOnAParabola, MigradAndHesseLeaveTheMinimumInTheTable) {
  ASSERT_TRUE(run_migrad(s, 1000, 0.1).converged);
  hesse_on_session(s);
  EXPECT_NEAR(s.table[1].value, 1.0, 1e-4);
  EXPECT_NEAR(s.table[2].value, -2.0, 1e-4);
  EXPECT_EQ(s.state.matrix, MatrixStatus::Accurate);
  EXPECT_NEAR(s.state.werr[0], 1.0, 1e-3);
  EXPECT_NEAR(s.state.werr[1], 0.5, 1e-3);
  EXPECT_EQ(s.convergence, 1);
  EXPECT_EQ(s.nfcn, s.objective().calls()) << "the session counts the algorithms' calls";
}

TEST_F(SessionOnAParabola, ResetKeepsOrForgetsTheMinimum) {
  ASSERT_TRUE(run_migrad(s, 1000, 0.1).converged);
  hesse_on_session(s);
  const double fmin = s.state.fval;
  s.table[1].minos_positive = 1.0;
  s.reset(Reset::Matrix);
  EXPECT_EQ(s.state.fval, fmin);
  EXPECT_EQ(s.state.matrix, MatrixStatus::Approximate);
  EXPECT_FALSE(s.table.has_minos());
  s.reset(Reset::Minimum);
  EXPECT_EQ(s.state.fval, kUndefined);
  EXPECT_EQ(s.state.matrix, MatrixStatus::None);
  EXPECT_EQ(s.state.status, StatusWord::Reset);
  EXPECT_EQ(s.convergence, 0);
}

// The one rule for a point that no minimiser converged to: the point, its
// value, the calls and the status word come first (the notice sees them,
// and still the old MINOS errors); then the convergence and the MINOS
// errors go, and the matrix as asked.
TEST_F(SessionOnAParabola, NewMinimumMovesThenForgets) {
  const struct {
    MatrixAfter after;
    MatrixStatus matrix;
  } cases[] = {{MatrixAfter::Approximate, MatrixStatus::Approximate}, {MatrixAfter::Forgotten, MatrixStatus::None}};
  for (const auto& c : cases) {
    ASSERT_TRUE(run_migrad(s, 1000, 0.1).converged);
    hesse_on_session(s);
    s.table[1].minos_positive = 1.0;
    const std::vector<double> x{0.5, -1.5};
    const long calls = s.nfcn + 7;
    bool noticed = false;
    s.new_minimum(x, 1.25, calls, StatusWord::NewValues, c.after, [&] {
      noticed = true;
      EXPECT_EQ(s.table[1].value, 0.5);
      EXPECT_EQ(s.state.fval, 1.25);
      EXPECT_TRUE(s.table.has_minos()) << "the notice reports before anything is forgotten";
    });
    EXPECT_TRUE(noticed);
    EXPECT_EQ(s.table[2].value, -1.5);
    EXPECT_EQ(s.state.x, x);
    EXPECT_EQ(s.state.fval, 1.25);
    EXPECT_EQ(s.nfcn, calls);
    EXPECT_EQ(s.state.status, StatusWord::NewValues);
    EXPECT_EQ(s.convergence, 0);
    EXPECT_FALSE(s.table.has_minos());
    EXPECT_EQ(s.state.matrix, c.matrix);
  }
}

// The table chosen by the matrix status is the one named for that status.
TEST_F(SessionOnAParabola, TableByMatrixStatus) {
  s.ensure_minimum();
  EXPECT_EQ(table(TableShown::ByMatrixStatus), table(TableShown::Limits)) << "no matrix";
  ASSERT_TRUE(run_migrad(s, 1000, 0.1).converged);
  s.reset(Reset::Matrix);
  EXPECT_EQ(table(TableShown::ByMatrixStatus), table(TableShown::Internal)) << "approximate matrix";
  hesse_on_session(s);
  EXPECT_EQ(table(TableShown::ByMatrixStatus), table(TableShown::Derivatives)) << "accurate matrix";
  const std::string status = table(TableShown::StatusOnly);
  EXPECT_EQ(table(TableShown::Derivatives).rfind(status, 0), 0u) << "the status lines head every table";
  EXPECT_NE(table(TableShown::Limits), table(TableShown::Internal));
  EXPECT_NE(table(TableShown::Internal), table(TableShown::Derivatives));
  EXPECT_NE(status, table(TableShown::Derivatives));
}

}  // namespace
}  // namespace minuit
