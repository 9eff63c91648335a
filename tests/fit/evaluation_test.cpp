#include "fit/evaluation.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support.hpp"

namespace u3 {
namespace {

// Only P11 = 1 in the linear case: H = n̂, diagonal in the block basis
// (basis state i has n = basis_n(N, l, i)), eigenvalue n with label n,
// eigenvector the basis state of n. N = 4: l = 0 has n = 0, 2, 4; l = 1 has n = 1, 3; l = 2 has n = 2, 4.
// Every block measured from its own lowest state (eminl).
struct LinearCase {
  LinearCase() {
    config.bent = false;
    config.n2 = 4;
    config.lmax = 2;
    config.vmax = 8;
    config.eminl = true;
    config.has_iprint = true;
    config.iprint = -1;
    // Sorted by block, then energy, as the reader leaves them.
    levels.table = {{2.5, 0.5, 2, 0}, {4.0, 0.0, 4, 0},  // l = 0
                    {2.0, 1.0, 3, 1}, {5.0, 1.0, 7, 1},  // l = 1: n = 7 is no state of N = 4
                    {1.0, 0.5, 4, 2}};                   // l = 2
    levels.lxpoin = {0, 2, 4, 5};
    p[0] = 1.0;
  }
  FitConfiguration config;
  FitLevels levels;
  std::array<double, kHamparSlots> p{};
};

// What a visitor saw of one block.
struct Seen {
  int l, reference;
  std::vector<double> energies;
  std::vector<int> labels;
  std::vector<double> vectors;  // dim × dim, column-major
};

struct Observed {
  Evaluation evaluation;
  std::vector<Seen> seen;
};

Observed run(const LinearCase& c, Asked asked, int threads) {
  FitContext context;
  context.threads = threads;
  Observed r;
  const BlockVisitor visit = [&](const SolvedBlock& b) {
    Seen s{b.l, b.reference, {b.energies.begin(), b.energies.end()}, {b.labels.begin(), b.labels.end()}, {}};
    for (int j = 1; j <= b.dim; ++j) s.vectors.insert(s.vectors.end(), b.vectors.column(j), b.vectors.column(j) + b.dim);
    r.seen.push_back(std::move(s));
  };
  testing_support::capture([&] { r.evaluation = evaluate(c.p, c.config, c.levels, asked, 0, context, visit); });
  return r;
}

TEST(Evaluation, ReturnsEveryLevelWithItsPartnerAndTheChiSquareTheySum) {
  const LinearCase c;
  const Evaluation e = run(c, Asked::value, 1).evaluation;
  struct Expected {
    int l, label;
    double experimental, sigma, calculated;
    int state;
  };
  const double unpaired = std::nan("");
  const Expected expected[] = {
      {0, 2, 2.5, 0.5, 2.0, 1}, {0, 4, 4.0, 0.0, 4.0, 2},       // from n = 0
      {1, 3, 2.0, 1.0, 2.0, 1}, {1, 7, 5.0, 1.0, unpaired, -1},  // from n = 1
      {2, 4, 1.0, 0.5, 2.0, 1},                                  // from n = 2
  };
  ASSERT_EQ(e.levels.size(), std::size(expected));
  double sum = 0.0;
  for (std::size_t i = 0; i < e.levels.size(); ++i) {
    const LevelRecord& r = e.levels[i];
    const Expected& x = expected[i];
    const std::string fact = "level " + std::to_string(i);
    EXPECT_EQ(r.l, x.l) << fact;
    EXPECT_EQ(r.label, x.label) << fact;
    EXPECT_EQ(r.experimental, x.experimental) << fact;
    EXPECT_EQ(r.sigma, x.sigma) << fact;
    EXPECT_EQ(r.state, x.state) << fact;
    if (x.state < 0) {
      EXPECT_TRUE(std::isnan(r.calculated)) << fact;
    } else {
      EXPECT_EQ(r.calculated, x.calculated) << fact;
    }
    if (r.state >= 0 && r.sigma != 0.0) sum += std::pow((r.calculated - r.experimental) / r.sigma, 2);
  }
  EXPECT_EQ(e.chi2, 1.0 + 0.0 + 4.0);
  EXPECT_EQ(sum, e.chi2);
  EXPECT_EQ(e.number_data, 4) << "the unpaired level counts, the one of error 0 does not";
  EXPECT_EQ(e.print_level, -1) << "the configuration's print level";
  EXPECT_FALSE(e.final.has_value());
}

TEST(Evaluation, TheFinalCallAddsTheCalculatedLevelsAndItsConfiguration) {
  LinearCase c;
  c.config.vmax = 3;
  c.config.has_iprint = false;
  const Evaluation e = run(c, Asked::final_report, 1).evaluation;
  ASSERT_TRUE(e.final.has_value());
  EXPECT_EQ(e.final->config.vmax, 3);
  EXPECT_EQ(e.print_level, 0) << "the print level given, the configuration naming none";
  // Labels up to vmax = 3: n = 0, 2 of l = 0, n = 1, 3 of l = 1, n = 2 of l = 2.
  const std::vector<CalculatedLevel> expected = {{0, 0, 0.0}, {0, 2, 2.0}, {1, 1, 0.0}, {1, 3, 2.0}, {2, 2, 0.0}};
  ASSERT_EQ(e.final->calculated.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(e.final->calculated[i].l, expected[i].l) << i;
    EXPECT_EQ(e.final->calculated[i].label, expected[i].label) << i;
    EXPECT_EQ(e.final->calculated[i].energy, expected[i].energy) << i;
  }
}

TEST(Evaluation, AVisitorSeesEveryBlockInOrderWithThePairedEigenvectors) {
  // Whatever the number of blocks solved at once, the visitor sees blocks
  // 0, 1, 2 in order, each with its own eigenvectors before its workspace
  // serves another block: the paired state of label n is the basis state
  // of n.
  const LinearCase c;
  const Observed serial = run(c, Asked::gradient, 1);
  for (const int threads : {1, 2, 8}) {
    const Observed r = run(c, Asked::gradient, threads);
    const std::string fact = std::to_string(threads) + " threads";
    ASSERT_EQ(r.seen.size(), 3u) << fact;
    for (int l = 0; l < 3; ++l) {
      const Seen& s = r.seen[static_cast<std::size_t>(l)];
      EXPECT_EQ(s.l, l) << fact;
      EXPECT_EQ(s.reference, 0) << fact << ": each block from its own lowest state";
      EXPECT_EQ(s.vectors, serial.seen[static_cast<std::size_t>(l)].vectors) << fact;
    }
    for (const LevelRecord& level : r.evaluation.levels) {
      if (level.state < 0) continue;
      const Seen& s = r.seen[static_cast<std::size_t>(level.l)];
      const std::size_t dim = s.labels.size(), state = static_cast<std::size_t>(level.state);
      EXPECT_EQ(s.labels[state], level.label) << fact;
      EXPECT_EQ(s.energies[state], level.calculated) << fact;
      std::size_t basis = 0;
      while (basis_n(4, level.l, static_cast<int>(basis) + 1) != level.label) ++basis;
      EXPECT_EQ(std::fabs(s.vectors[state * dim + basis]), 1.0) << fact << ", l = " << level.l << " n = " << level.label;
    }
  }
}

}  // namespace
}  // namespace u3
