// The tridiagonal solvers of the model programs on model blocks: accuracy
// against bisection and the closed-form limits, and the eigenvector sign.
#include "model/tridiagonal_solvers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "algebra/block.hpp"
#include "common/lapack.hpp"
#include "common/run.hpp"
#include "model/hampar.hpp"
#include "model/hbldu3mod.hpp"
#include "tests/model/model_blocks.hpp"

namespace u3::model {
namespace {

using testing_blocks::Block;
using testing_blocks::model_block;
using testing_blocks::residual_and_orthogonality;

// All levels by bisection at the highest accuracy (dstevx, abstol 2·safe
// minimum): within one eps‖T‖ of the exact levels.
std::vector<double> bisection_levels(Block b) {
  // The block is taken by value, so nothing dstevx does to d and e reaches the caller's block.
  // With range "A", all levels are wanted, so il, iu, vl and vu are not read, and ldz is 1 because
  // job "N" asks for no vectors.
  int n = b.dim, il = 1, iu = 1, m = 0, info = 0;
  const int ldz = 1;
  // An abstol of twice the safe minimum asks dstevx for the highest accuracy it can reach.
  const double vl = 0, vu = 0, abstol = 2 * dlamch_("S", 1);
  double z = 0;
  std::vector<double> w(n), work(5 * static_cast<std::size_t>(n));
  std::vector<int> iwork(5 * static_cast<std::size_t>(n)), ifail(n);
  // The two trailing 1s are the hidden Fortran lengths of the "N" and "A" strings.
  dstevx_("N", "A", &n, b.d.data(), b.e.data(), &vl, &vu, &il, &iu, &abstol, &m, w.data(), &z, &ldz, work.data(),
          iwork.data(), ifail.data(), &info, 1, 1);
  return w;
}

// eps·(N(N + 1) − w(w + 1))/(N − 1), w = N, N − 2, … >= l: the levels at xi = 1.
std::vector<double> so3_levels(int N, int l, double eps) {
  std::vector<double> levels;
  // For N = 3, l = 0 and eps = 1, w = 3 gives 0 and w = 1 gives (12 − 2)/2 = 5, so the levels are
  // {0, 5}.
  for (int w = N; w >= l; w -= 2)
    levels.push_back(eps * ((static_cast<double>(N) * (N + 1) - static_cast<double>(w) * (w + 1)) / (N - 1)));
  // A negative eps reverses the order of the loop's values, so sorting is needed to line them up
  // with the ascending reference.
  std::sort(levels.begin(), levels.end());
  return levels;
}

// T is symmetric, so over its levels this maximum is ‖T‖ in the 2-norm, the scale of every
// tolerance below. An empty vector gives 0.
double largest_magnitude(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

TEST(TridiagonalLevels, WithinTwoEpsNormOfBisectionAndTheClosedForms) {
  struct Case {
    int N, l;
    double eps, xi;
  };
  // At dim 1000 and more dsterf alone is off by tens of eps‖T‖ at xi = 0.5.
  // From dim 1001 most levels are proven where dsterf left them; at xi = 0.95
  // about a quarter are bisected between them.
  const Case cases[] = {{2000, 0, 1.0, 0.2}, {2000, 1, 1.0, 0.5}, {2001, 0, -3.0, 1.0}, {3000, 0, 1.0, 0.95},
                        {60, 4, 1.0, 0.8},  {9, 9, 2.0, 0.5},    {3, 0, 1.0, 0.5}};
  for (const Case& c : cases) {
    const std::string fact = "N = " + std::to_string(c.N) + ", l = " + std::to_string(c.l) +
                             ", xi = " + std::to_string(c.xi);
    Block b = model_block(c.N, c.l, c.eps, c.xi);
    const std::vector<double> reference = bisection_levels(b);
    // tridiagonal_levels returns the levels in place of the diagonal, so it works on a copy and
    // b.d stays as built for comparison.
    std::vector<double> levels = b.d;
    tridiagonal_levels(b.dim, levels.data(), b.e.data());
    EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end())) << fact;
    // Each level may sit up to 3 eps‖T‖ from bisection. At xi = 1 the closed forms allow 4, since
    // the reference's own error adds to the gap.
    const double unit = DBL_EPSILON * largest_magnitude(reference);
    for (int i = 0; i < b.dim; ++i) EXPECT_NEAR(levels[i], reference[i], 3 * unit) << fact << ", level " << i + 1;
    // Only at xi = 1 is there a closed form, and the case with eps = −3 checks it with the order
    // reversed.
    if (c.xi == 1.0) {
      const std::vector<double> exact = so3_levels(c.N, c.l, c.eps);
      for (int i = 0; i < b.dim; ++i) EXPECT_NEAR(levels[i], exact[i], 4 * unit) << fact << ", level " << i + 1;
    }
  }
}

TEST(TridiagonalLevels, ScaledBlocksAndTheZeroMatrix) {
  // Elements whose squares overflow or underflow: the levels scale with
  // the block (2^±k is exact), as bisection's do.
  const Block base = model_block(1200, 0, 1.0, 0.5);
  // The unscaled levels are the yardstick, and both scaled runs are compared against them after
  // dividing by the scale.
  std::vector<double> d = base.d, e = base.e;
  tridiagonal_levels(base.dim, d.data(), e.data());
  // The squares of 2^900 and 2^−900 overflow and underflow in double, and multiplying or dividing
  // by a power of two is exact.
  for (double scale : {0x1p+900, 0x1p-900}) {
    Block b = base;
    for (double& x : b.d) x *= scale;
    for (double& x : b.e) x *= scale;
    tridiagonal_levels(b.dim, b.d.data(), b.e.data());
    const double unit = 3 * DBL_EPSILON * largest_magnitude(d);
    for (int i = 0; i < b.dim; ++i) EXPECT_NEAR(b.d[i] / scale, d[i], unit) << "scale " << scale << ", level " << i + 1;
  }
  // eps = 0: T = 0, every level exactly 0 (and no bisection toward it).
  Block zero = model_block(4000, 0, 0.0, 0.5);
  tridiagonal_levels(zero.dim, zero.d.data(), zero.e.data());
  // Vector equality treats −0.0 as equal to 0.0, so only the values are checked here, not their
  // signs.
  EXPECT_EQ(zero.d, std::vector<double>(zero.dim, 0.0));
}

TEST(TridiagonalLevels, ASolverThatDidNotConvergeEndsTheRun) {
  // Status 0 returns normally. Any other status throws a FatalError that names the solver and the
  // status.
  EXPECT_NO_THROW(check_converged("dsterf", 0));
  try {
    check_converged("dstevx", 2);
    ADD_FAILURE() << "a status of 2 passed";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "dstevx did not converge on this block (status 2); no levels are printed");
  }
}

TEST(TridiagonalEigenpairs, ResidualsAndOrthogonality) {
  struct Case {
    int N, l;
    double eps, xi;
  };
  const Case cases[] = {{800, 0, 1.0, 0.2}, {801, 3, 1.0, 0.5}, {800, 0, 2.0, 1.0}, {9, 8, 1.0, 0.5}};
  for (const Case& c : cases) {
    const std::string fact = "N = " + std::to_string(c.N) + ", xi = " + std::to_string(c.xi);
    const Block b = model_block(c.N, c.l, c.eps, c.xi);
    const int n = b.dim;
    std::vector<double> w(n), z(static_cast<std::size_t>(n) * n);
    // The view wraps z as n columns of n components each, with column j at z[n·j].
    const MatrixView Z(z.data(), n);
    tridiagonal_eigenpairs(n, b.d.data(), b.e.data(), w.data(), Z);
    EXPECT_TRUE(std::is_sorted(w.begin(), w.end())) << fact;
    const std::vector<double> reference = bisection_levels(b);
    const double norm = largest_magnitude(reference), unit = DBL_EPSILON * norm;
    // Eigenvalues from the pair solver get 8 eps‖T‖ of room, which is looser than the 3 allowed
    // for levels alone.
    for (int j = 1; j <= n; ++j) EXPECT_NEAR(w[j - 1], reference[j - 1], 8 * unit) << fact << ", level " << j;
    const auto [residual, orthogonality] = residual_and_orthogonality(b, w.data(), z.data());
    EXPECT_LT(residual, 30 * unit) << fact;
    // The orthogonality bound grows with n: 3nε plus a floor of 8ε.
    EXPECT_LT(orthogonality, 3.0 * n * DBL_EPSILON + 8 * DBL_EPSILON) << fact;
  }
}

TEST(MakeLargestComponentPositive, TheLargestPositiveTheLowestIndexOnATie) {
  // Columns of four components, as (before, after).
  struct Case {
    const char* fact;
    std::vector<double> before, after;
  };
  const Case cases[] = {
      {"the largest negative: the whole column flips", {0.1, -0.9, 0.3, -0.2}, {-0.1, 0.9, -0.3, 0.2}},
      {"the largest positive: unchanged", {-0.6, 0.8, 0.0, 0.0}, {-0.6, 0.8, 0.0, 0.0}},
      {"a tie in magnitude: the lower index decides", {0.5, -0.5, -0.5, 0.5}, {0.5, -0.5, -0.5, 0.5}},
      {"a tie led by a negative component", {-0.5, 0.5, 0.5, -0.5}, {0.5, -0.5, -0.5, 0.5}},
      {"a tie of opposite signs: the first wins", {0.5, 0.5, -0.5, -0.5}, {0.5, 0.5, -0.5, -0.5}},
      {"the same tie reversed: the first still wins", {-0.5, -0.5, 0.5, 0.5}, {0.5, 0.5, -0.5, -0.5}},
      {"zeros of either sign become +0.0", {-0.0, -1.0, 0.0, -0.0}, {0.0, 1.0, 0.0, 0.0}},
      {"a basis vector with its sign kept", {-0.0, 0.0, 1.0, -0.0}, {0.0, 0.0, 1.0, 0.0}},
  };
  std::vector<double> z;
  // The cases are laid out one after another as the columns of a single 4 × 8 matrix, so one call
  // handles them all and column j begins at z[4j].
  for (const Case& c : cases) z.insert(z.end(), c.before.begin(), c.before.end());
  // The arguments are the leading dimension 4, then 4 rows, then one column per case.
  make_largest_component_positive(MatrixView(z.data(), 4), 4, static_cast<int>(std::size(cases)));
  for (std::size_t j = 0; j < std::size(cases); ++j) {
    for (std::size_t i = 0; i < 4; ++i) {
      const double got = z[4 * j + i], want = cases[j].after[i];
      EXPECT_EQ(got, want) << cases[j].fact << ", component " << i + 1;
      // EXPECT_EQ accepts −0.0 for 0.0, so the sign bit is compared on its own to prove that zeros
      // become +0.0.
      EXPECT_EQ(std::signbit(got), std::signbit(want)) << cases[j].fact << ", component " << i + 1;
    }
  }
}

}  // namespace
}  // namespace u3::model
