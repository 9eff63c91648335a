// The eigenpairs of large model blocks in runs: as accurate as the whole
// solve, the same bits on any number of threads, and the blocks left to the
// whole solve.
#include "model/eigenpair_runs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "algebra/block.hpp"
#include "common/cores.hpp"
#include "common/lapack.hpp"
#include "model/hampar.hpp"
#include "model/hbldu3mod.hpp"
#include "model/tridiagonal_solvers.hpp"
#include "tests/model/model_blocks.hpp"

namespace u3::model {
namespace {

using testing_blocks::Block;
using testing_blocks::model_block;

struct Pairs {
  std::vector<double> w, z;
};

// Every run solved, on `threads` threads, into its place.
Pairs solve_runs(const EigenpairRuns& runs, int dim, int threads) {
  Pairs p{std::vector<double>(dim), std::vector<double>(static_cast<std::size_t>(dim) * dim)};
  std::atomic<int> next{0};
  run_parts(threads, [&](int) {
    for (int k; (k = next++) < runs.runs();)
      runs.solve(k, p.w.data() + runs.first(k), MatrixView(p.z.data() + static_cast<std::size_t>(runs.first(k)) * dim, dim));
  });
  return p;
}

std::pair<double, double> residual_and_orthogonality(const Block& b, const Pairs& p) {
  return testing_blocks::residual_and_orthogonality(b, p.w.data(), p.z.data());
}

// The runs against dstemr on the whole block: the same levels to a few
// eps‖T‖, residuals and orthogonality within the bounds the whole solve is
// tested to, and no worse than its own. The first block has a cluster longer than a
// run, which gets a representation of its own; the others have many runs
// from the root, one of them with the energies reversed (eps < 0).
TEST(EigenpairRuns, AsAccurateAsTheWholeSolve) {
  struct Case {
    int N, l;
    double eps, xi;
    bool nested;
  };
  const Case cases[] = {{2400, 0, 1.0, 0.05, true}, {2401, 1, -1.0, 0.5, false}, {2000, 0, 1.0, 1.0, false}};
  for (const Case& c : cases) {
    const std::string fact = "N = " + std::to_string(c.N) + ", xi = " + std::to_string(c.xi);
    const Block b = model_block(c.N, c.l, c.eps, c.xi);
    const std::optional<EigenpairRuns> runs = EigenpairRuns::plan(b.dim, b.d.data(), b.e.data(), 2);
    ASSERT_TRUE(runs) << fact;
    EXPECT_EQ(runs->representations() > 1, c.nested) << fact;
    ASSERT_GT(runs->runs(), 8) << fact;
    int next = 0;
    for (int k = 0; k < runs->runs(); ++k) {
      EXPECT_EQ(runs->first(k), next) << fact << ": the runs cover the block in order";
      EXPECT_LE(runs->count(k), EigenpairRuns::longest_possible_run(b.dim)) << fact;
      next += runs->count(k);
    }
    EXPECT_EQ(next, b.dim) << fact;

    const Pairs p = solve_runs(*runs, b.dim, 2);
    Pairs whole{std::vector<double>(b.dim), std::vector<double>(static_cast<std::size_t>(b.dim) * b.dim)};
    tridiagonal_eigenpairs(b.dim, b.d.data(), b.e.data(), whole.w.data(), MatrixView(whole.z.data(), b.dim));
    const double norm = std::max(std::fabs(whole.w.front()), std::fabs(whole.w.back())), unit = DBL_EPSILON * norm;
    EXPECT_TRUE(std::is_sorted(p.w.begin(), p.w.end())) << fact;
    for (int j = 0; j < b.dim; ++j) EXPECT_NEAR(p.w[j], whole.w[j], 4 * unit) << fact << ", level " << j + 1;
    const auto [residual, orthogonality] = residual_and_orthogonality(b, p);
    const auto [whole_residual, whole_orthogonality] = residual_and_orthogonality(b, whole);
    EXPECT_LT(residual, 30 * unit) << fact;
    EXPECT_LT(orthogonality, 3.0 * b.dim * DBL_EPSILON) << fact;
    // Each cluster's vectors from its own representation: as good as the
    // whole solve's (from the root alone they come out a quarter worse).
    EXPECT_LE(residual, 1.1 * whole_residual) << fact;
    EXPECT_LE(orthogonality, 1.1 * whole_orthogonality) << fact;
  }
}

// The plan and every run depend on the block alone: one thread or several,
// the same bits.
TEST(EigenpairRuns, TheSameBitsOnAnyNumberOfThreads) {
  const Block b = model_block(2400, 0, 1.0, 0.05);
  const std::optional<EigenpairRuns> alone = EigenpairRuns::plan(b.dim, b.d.data(), b.e.data(), 1);
  const std::optional<EigenpairRuns> beside = EigenpairRuns::plan(b.dim, b.d.data(), b.e.data(), 3);
  ASSERT_TRUE(alone && beside);
  ASSERT_EQ(alone->runs(), beside->runs());
  const Pairs one = solve_runs(*alone, b.dim, 1), three = solve_runs(*beside, b.dim, 3);
  EXPECT_TRUE(one.w == three.w);
  EXPECT_TRUE(one.z == three.z);
}

// Blocks that dstemr solves whole: one too small for two runs, one that
// splits where an off-diagonal element vanishes, and ones dstemr would scale
// first (elements beyond the square root of the overflow threshold, or below
// that of the underflow threshold).
TEST(EigenpairRuns, BlocksLeftToTheWholeSolve) {
  const Block small = model_block(40, 0, 1.0, 0.5);
  EXPECT_FALSE(EigenpairRuns::plan(small.dim, small.d.data(), small.e.data(), 2)) << "dim " << small.dim;
  Block split = model_block(1200, 0, 1.0, 0.5);
  split.e[300] = 0.0;
  EXPECT_FALSE(EigenpairRuns::plan(split.dim, split.d.data(), split.e.data(), 2)) << "a zero off-diagonal element";
  for (double scale : {1e160, 1e-160}) {
    Block scaled = model_block(1200, 0, 1.0, 0.5);
    for (double& x : scaled.d) x *= scale;
    for (double& x : scaled.e) x *= scale;
    EXPECT_FALSE(EigenpairRuns::plan(scaled.dim, scaled.d.data(), scaled.e.data(), 2)) << "scaled by " << scale;
  }
  const Block large = model_block(1200, 0, 1.0, 0.5);
  EXPECT_TRUE(EigenpairRuns::plan(large.dim, large.d.data(), large.e.data(), 2)) << "the same block unscaled";
}

}  // namespace
}  // namespace u3::model
