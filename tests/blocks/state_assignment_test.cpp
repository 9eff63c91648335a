#include "blocks/state_assignment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "algebra/hamiltonian.hpp"
#include "blocks/block_solution.hpp"
#include "tests/fit/report_lines.hpp"
#include "tests/support.hpp"

namespace u3 {
namespace {

using testing_support::capture;
using testing_support::Captured;
using testing_support::kQuiet;
using testing_support::lines_of;
using testing_support::lines_starting;

// The label set of a block, sorted.
std::vector<int> label_set(bool bent, int N, int l) {
  std::vector<int> set;
  for (int k = 1; k <= block_dim(N, l); ++k) set.push_back(bent ? k - 1 : basis_n(N, l, k));
  std::sort(set.begin(), set.end());
  return set;
}

void expect_permutation(bool bent, int N, int l, const std::vector<int>& labels, const std::string& what) {
  std::vector<int> sorted(labels.begin(), labels.begin() + block_dim(N, l));
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, label_set(bent, N, l)) << what << ": qlabel is a permutation of the label set";
}

// ---------------------------------------------------------------------------
// Algorithm M on constructed matrices.

struct Columns {
  int dim;
  std::vector<double> data;  // column-major, ld = dim
  MatrixView view() { return MatrixView(data.data(), dim); }
};

TEST(Maxcu3, LargestSquaredComponentAndItsThreshold) {
  struct Case {
    const char* fact;
    bool bent;
    int N, l;
    Columns M;
    std::vector<int> labels;
    bool fail;
  };
  // Squares 0.5 ± 1e-12: no double squares to exactly 0.5.
  const double above = std::sqrt(0.5 + 1e-12), below = std::sqrt(0.5 - 1e-12), tiny = std::sqrt(2e-12);
  const Case cases[] = {
      {"unit vectors read their own reference state (bent: v = j − 1)", true, 4, 0,
       {3, {0, 0, 1, 1, 0, 0, 0, 1, 0}}, {2, 0, 1}, false},
      {"linear labels are n_j = N − 2j + 2 − ((N − l) mod 2)", false, 5, 1,
       {3, {0, 0, 1, 1, 0, 0, 0, 1, 0}}, {1, 5, 3}, false},
      {"a largest square just above 0.5 passes", true, 4, 0, {3, {above, -below, 0, 0, 0, 1, 0, 1, 0}}, {0, 2, 1}, false},
      {"a largest square just below 0.5 fails (the lowest j of equal squares)", true, 4, 0,
       {3, {-below, below, tiny, 0, 0, 1, 0, 1, 0}}, {0, 2, 1}, true},
      {"the sign of a component does not matter", false, 2, 0, {2, {-0.8, 0.6, 0.6, 0.8}}, {2, 0}, false},
      {"two states on the same reference state fail, even above 0.5", true, 3, 1,
       {2, {0.9, 0.1, 0.95, 0.05}}, {0, 0}, true},
      {"among equal squares the lowest j wins", true, 2, 0, {2, {0.6, -0.6, 0.6, 0.6}}, {0, 0}, true},
      {"every state is labelled even after a failure", false, 6, 0,
       {4, {0.3, 0.4, 0.5, 0.7, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0}}, {0, 0, 6, 4}, true},
      {"dim 1: the only state has square 1", false, 5, 4, {1, {-1.0}}, {4}, false},
  };
  for (Case c : cases) {
    std::vector<int> labels(c.M.dim, 99);
    bool fail = !c.fail;
    maxcu3(c.bent, c.N, c.l, c.M.view(), c.M.dim, labels.data(), fail, kQuiet);
    EXPECT_EQ(labels, c.labels) << c.fact;
    EXPECT_EQ(fail, c.fail) << c.fact;
  }
}

// ---------------------------------------------------------------------------
// Algorithm A on constructed families: the eigenvectors at factor f are the
// rotation by angle(f) about the axis (1, 1, 1) of a 3-dimensional block, so
// that the reference states, the readings and the overlaps are known:
// a rotation by φ passes Algorithm M for |φ| below about 56° and fails
// between about 56° and 64°; successive states rotated by 60° against each
// other are rejected, by 30° accepted.

Columns rotation(double degrees) {
  const double phi = degrees * M_PI / 180.0, c = std::cos(phi), s = std::sin(phi) / std::sqrt(3.0);
  const double d = (1 + 2 * c) / 3, p = (1 - c) / 3 + s, m = (1 - c) / 3 - s;
  // R = cos φ I + sin φ [u]× + (1 − cos φ) u uᵀ, u = (1, 1, 1)/√3.
  return {3, {d, p, m, m, d, p, p, m, d}};
}

class ConstructedFamily : public ScaledProblem {
 public:
  explicit ConstructedFamily(std::function<Columns(double)> states) : states_(std::move(states)) {}
  void solve(double f, MatrixView H, double* eigval) override {
    const Columns c = states_(f);
    for (int j = 1; j <= c.dim; ++j) {
      eigval[j - 1] = j;  // energies play no part in the labels
      for (int i = 1; i <= c.dim; ++i) H(i, j) = c.data[(i - 1) + (j - 1) * c.dim];
    }
    solved.push_back(f);
  }
  // The block basis is the reference basis of these families.
  void project(MatrixView H, MatrixView out) override {
    ++projections;
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 3; ++i) out(i, j) = H(i, j);
  }
  double component(MatrixView H, int j, int i) override { return H(j, i); }
  std::vector<double> solved;
  int projections = 0;

 private:
  std::function<Columns(double)> states_;
};

struct FamilyRun {
  int trials;
  std::vector<int> qlabel;
  Captured output;
  std::vector<double> solved;
  int projections;
};

// Runs Algorithm A on a family starting from its states at f = 1; its
// warnings go to `err` (the error stream when none).
FamilyRun run_family(bool bent, int N, int l, std::function<Columns(double)> states, int print_level = 2,
                     const std::vector<int>& guess = {}, std::ostream* err = nullptr) {
  const Printout print(print_level, std::cout, err ? *err : std::cerr);
  ConstructedFamily family(std::move(states));
  const int dim = 3;
  std::vector<double> ham(9), ham2(9), st(9), ov(9), eig(3);
  std::vector<int> qlabel(dim, -7), new_labels(dim);
  std::vector<unsigned char> taken(dim);
  family.solve(1.0, MatrixView(ham.data(), dim), eig.data());
  family.solved.clear();
  FamilyRun run;
  const AssignmentScratch scratch{MatrixView(ham2.data(), dim), MatrixView(st.data(), dim),
                                  MatrixView(ov.data(), dim), new_labels.data(), taken.data()};
  run.output = capture([&] {
    run.trials = assign_states(bent, N, l, dim, family, MatrixView(ham.data(), dim), eig.data(), qlabel.data(),
                               scratch, print, guess.empty() ? nullptr : guess.data());
  });
  run.qlabel = qlabel;
  run.solved = family.solved;
  run.projections = family.projections;
  return run;
}

// The three orthonormal states of the bent exemption: the lowest has its
// largest squared component (0.42) below 0.5, the other two above it.
Columns spread_lowest_state() {
  const double a = 0.6447, b = 0.5455, c = 0.5158, n = std::sqrt(a * a + b * b + c * c);
  const double u1[3] = {a / n, b / n, c / n};
  auto orthonormalise = [](std::vector<double> v, const std::vector<std::vector<double>>& against) {
    for (const auto& w : against) {
      const double dot = v[0] * w[0] + v[1] * w[1] + v[2] * w[2];
      for (int k = 0; k < 3; ++k) v[k] -= dot * w[k];
    }
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (double& x : v) x /= len;
    return v;
  };
  const std::vector<double> first(u1, u1 + 3);
  const std::vector<double> second = orthonormalise({0, 1, 0}, {first});
  const std::vector<double> third = orthonormalise({0, 0, 1}, {first, second});
  Columns m{3, {}};
  for (const auto* v : {&first, &second, &third}) m.data.insert(m.data.end(), v->begin(), v->end());
  return m;
}

TEST(AssignStates, TrialSequences) {
  struct Case {
    const char* fact;
    bool bent;
    std::function<Columns(double)> states;
    std::vector<std::string> scaling_lines;
    int trials;
  };
  const Case cases[] = {
      {"c = 1: the first scaling-up trial is f = 1, two trials", true,
       [](double f) { return rotation(60 * f); },
       {"SCALING DOWN MIXING BY  0.5", "SCALING MIXING UP BY  1.0"}, 2},
      {"c = 2 without rejection: 0.5, 0.875 and 1 clamped from 1.4375, five trials", false,
       [](double f) { return rotation(f >= 0.4 ? 60 : 20); },
       {"SCALING DOWN MIXING BY  0.5", "SCALING DOWN MIXING BY  0.25", "SCALING MIXING UP BY  0.5",
        "SCALING MIXING UP BY  0.875", "SCALING MIXING UP BY  1.0"},
       5},
      {"after a rejected trial clamped to 1 the next is 1 − s/2, not the last accepted f + s/2", false,
       [](double f) { return rotation(f <= 0.5 ? 0 : 120 * (f - 0.5)); },
       {"SCALING DOWN MIXING BY  0.5", "SCALING MIXING UP BY  1.0", "SCALING MIXING UP BY  0.75",
        "SCALING MIXING UP BY  1.0"},
       4},
      {"after a rejected trial not clamped the next is the last accepted f + s/2", true,
       [](double f) { return rotation(f <= 0.25 ? 0 : f >= 0.5 ? 60 : 240 * (f - 0.25)); },
       {"SCALING DOWN MIXING BY  0.5", "SCALING DOWN MIXING BY  0.25", "SCALING MIXING UP BY  0.5",
        "SCALING MIXING UP BY  0.375", "SCALING MIXING UP BY  0.5625", "SCALING MIXING UP BY  0.84375",
        "SCALING MIXING UP BY  1.0"},
       7},
      {"the bent case accepts a step whose lowest state has an overlap below 0.5", true,
       [](double f) { return f == 1.0 ? spread_lowest_state() : rotation(0); },
       {"SCALING DOWN MIXING BY  0.5", "SCALING MIXING UP BY  1.0"}, 2},
  };
  for (const Case& c : cases) {
    const int N = 4, l = 0;
    const FamilyRun run = run_family(c.bent, N, l, c.states);
    EXPECT_EQ(lines_starting(run.output.out, "SCALING"), c.scaling_lines) << c.fact;
    EXPECT_EQ(run.trials, c.trials) << c.fact;
    EXPECT_NE(run.output.out.find(std::to_string(c.trials) + "  ITERATIONS TO PROJECT"), std::string::npos) << c.fact;
    EXPECT_TRUE(run.output.err.empty()) << c.fact;
    // The states were followed from the unmixed reference states, which
    // label them in order.
    const std::vector<int> in_order = c.bent ? std::vector<int>{0, 1, 2} : std::vector<int>{4, 2, 0};
    EXPECT_EQ(run.qlabel, in_order) << c.fact;
    // The bent case rebuilds the full Hamiltonian last.
    if (c.bent) {
      EXPECT_EQ(run.solved.back(), 1.0) << c.fact;
    }
  }
}

TEST(AssignStates, FirstReadingFromAGuessGivesWhatAlgorithmMGives) {
  // A rotation by 40° (about the axis (1, 1, 1)) leaves each state with more
  // than half on its own reference state; by 100° on the next one round.
  struct Case {
    const char* fact;
    double degrees;
    std::vector<int> guess;
    bool projected;
  };
  const Case cases[] = {
      {"the right guess: no projection", 40, {0, 1, 2}, false},
      {"a guess of the wrong states: projected, same labels", 40, {1, 2, 0}, true},
      {"a guess outside the label set: projected", 40, {0, 1, 7}, true},
      {"permuted states, the right guess", 100, {1, 2, 0}, false},
      {"permuted states, the previous labels as guess: projected", 100, {0, 1, 2}, true},
  };
  for (const Case& c : cases) {
    const auto states = [&](double) { return rotation(c.degrees); };
    const FamilyRun without = run_family(true, 4, 0, states, 3), with = run_family(true, 4, 0, states, 3, c.guess);
    EXPECT_EQ(with.qlabel, without.qlabel) << c.fact;
    EXPECT_EQ(with.trials, 0) << c.fact;
    EXPECT_EQ(with.output.out, without.output.out) << c.fact << ": the same trace lines";
    EXPECT_EQ(with.projections, c.projected ? 1 : 0) << c.fact;
  }
}

TEST(AssignStates, BoundedLoopsFallBackToTheLargestRemainingComponent) {
  struct Case {
    const char* fact;
    bool bent;
    std::function<Columns(double)> states;
    int trials;
  };
  const Case cases[] = {
      {"halving never passes: stops after 2^-50", true, [](double) { return rotation(60); }, 50},
      {"the lowest state keeps being rejected in the linear case: the increment falls below 1e-12", false,
       [](double f) { return f == 1.0 ? spread_lowest_state() : rotation(0); }, -1},
      {"steps longer than 1e-9 are always rejected: 10 000 trials are spent", false,
       [last_good = 0.5](double f) mutable {
         // Accepts (the unrotated states again) only steps of at most 1e-9
         // from the last accepted f; f = 1 is never reached.
         if (f != 1.0 && std::fabs(f - last_good) <= 1e-9) {
           last_good = f;
           return rotation(0);
         }
         return rotation(60);
       },
       kMaxScaleTrials},
  };
  for (const Case& c : cases) {
    const int N = 5, l = 1;
    const FamilyRun run = run_family(c.bent, N, l, c.states, 1);
    if (c.trials >= 0) {
      EXPECT_EQ(run.trials, c.trials) << c.fact;
    }
    EXPECT_LE(run.trials, kMaxScaleTrials) << c.fact;
    expect_permutation(c.bent, N, l, run.qlabel, c.fact);
    EXPECT_NE(run.output.err.find("N = 5 L = 1"), std::string::npos) << c.fact << ": " << run.output.err;
    EXPECT_EQ(lines_of(run.output.err).size(), 1u) << c.fact;
    EXPECT_EQ(run.solved.back(), 1.0) << c.fact << ": labels are read from the unscaled block";
  }
  // A block solved beside others warns into its own buffer, which its
  // caller passes on in block order: nothing reaches the error stream.
  std::ostringstream buffer;
  const FamilyRun run = run_family(true, 5, 1, [](double) { return rotation(60); }, 1, {}, &buffer);
  EXPECT_EQ(run.output.err, "");
  EXPECT_EQ(lines_of(buffer.str()).size(), 1u) << buffer.str();
  EXPECT_NE(buffer.str().find("N = 5 L = 1"), std::string::npos) << buffer.str();
}

TEST(LabelByLargestRemaining, GreedyOneToOne) {
  // u1 has its largest square (0.42) on reference 1, but u2 (0.70 on 2) and
  // u3 (0.62 on 3) are served first; u1 then takes what is left.
  Columns m = spread_lowest_state();
  std::vector<int> labels(3);
  label_by_largest_remaining(false, 4, 0, m.view(), 3, labels.data());
  EXPECT_EQ(labels, (std::vector<int>{4, 2, 0}));
  // All states on one reference state: still one label each.
  Columns same{3, {1, 0, 0, 1, 0, 0, 1, 0, 0}};
  label_by_largest_remaining(true, 4, 0, same.view(), 3, labels.data());
  EXPECT_EQ(labels, (std::vector<int>{0, 1, 2}));
  Columns nan{3, {NAN, NAN, NAN, 0, 1, 0, NAN, 0, 0}};
  label_by_largest_remaining(true, 4, 0, nan.view(), 3, labels.data());
  EXPECT_EQ(labels[1], 1);
  expect_permutation(true, 4, 0, labels, "NaN components");
}

// ---------------------------------------------------------------------------
// assgnu3 on the fit's Hamiltonian.

struct Block {
  Block(int N, int l) : N(N), l(l), dim(block_dim(N, l)), ld(dim + 1), store(5, std::vector<double>(ld * ld)) {
    work.reserve(ld);
    memory.prepare(N);
  }
  MatrixView m(int k) { return MatrixView(store[k].data(), ld); }
  // Builds and diagonalises the block from hampar, then assigns.
  Captured assign(bool bent, int graf) {
    const int width = hbldu3gen(hampar, N, l, m(0), m(1), m(2), m(3), kQuiet);
    eigval.assign(dim, 0.0);
    work.solver.solve(m(0), dim, width, eigval.data());
    entry_eigval = eigval;
    qlabel.assign(dim, -7);
    return capture([&] {
      assgnu3(bent, hampar, N, l, m(1), m(2), m(3), m(0), eigval.data(), qlabel.data(), work, memory, Printout(graf));
    });
  }
  Hampar hampar{};
  int N, l, dim, ld;
  std::vector<std::vector<double>> store;
  std::vector<double> eigval, entry_eigval;
  std::vector<int> qlabel;
  AssignmentWork work;
  BlockMemory memory;
};

Hampar parameters(std::initializer_list<std::pair<int, double>> slots) {
  Hampar p{};
  for (auto [slot, value] : slots) p[slot - 1] = value;
  return p;
}

TEST(Assgnu3, FitHamiltonian) {
  struct Case {
    const char* fact;
    bool bent;
    int N, l;
    Hampar p;
    int trials;  // −1: the bounded loops give up
    std::vector<int> qlabel;
  };
  const Case cases[] = {
      {"dim 1, bent: label 0, no trial", true, 5, 5, parameters({{1, 3.0}, {4, 1.0}}), 0, {0}},
      {"dim 1, linear: label l, no trial", false, 5, 4, parameters({{1, 3.0}, {4, 1.0}}), 0, {4}},
      {"linear, readable at once", false, 6, 0, parameters({{1, 1.0}, {4, 0.01}}), 0, {0, 2, 4, 6}},
      {"linear, c = 1", false, 6, 0, parameters({{1, 1.0}, {4, 0.2}}), 2, {0, 2, 6, 4}},
      {"linear, c = 4", false, 6, 0, parameters({{1, 1.0}, {4, 1.0}}), 10, {0, 2, 4, 6}},
      {"bent, c = 1", true, 6, 0, parameters({{1, 10.0}, {4, 1.0}}), 2, {2, 3, 1, 0}},
      {"bent, c = 2: trials 0.5, 0.875, 1", true, 6, 0, parameters({{1, 20.0}, {4, 1.0}}), 5, {2, 3, 1, 0}},
      {"linear, only W²: every scaled block has the same mixed states", false, 6, 0, parameters({{4, 1.0}}), -1, {}},
      {"bent, only n̂: every scaled block has the same mixed states", true, 6, 0, parameters({{1, 1.0}}), -1, {}},
  };
  for (const Case& c : cases) {
    Block b(c.N, c.l);
    b.hampar = c.p;
    const Captured first = b.assign(c.bent, 1);
    const std::vector<int> first_labels = b.qlabel;
    // The second call reads from the labels of the first.
    const Captured out = b.assign(c.bent, 1);
    EXPECT_EQ(out.out, first.out) << c.fact;
    EXPECT_EQ(b.qlabel, first_labels) << c.fact;
    expect_permutation(c.bent, c.N, c.l, b.qlabel, c.fact);
    if (c.trials >= 0) {
      EXPECT_EQ(out.out, std::to_string(c.trials) + "  ITERATIONS TO PROJECT\n") << c.fact;
      EXPECT_EQ(b.qlabel, c.qlabel) << c.fact;
      EXPECT_TRUE(out.err.empty()) << c.fact;
    } else {
      EXPECT_NE(out.err.find("N = 6 L = 0"), std::string::npos) << c.fact << ": " << out.err;
      EXPECT_EQ(lines_of(out.err).size(), 1u) << c.fact << ": one warning line";
    }
    // On return ham and eigval hold the eigenpairs of the unscaled block.
    for (int i = 0; i < b.dim; ++i) EXPECT_NEAR(b.eigval[i], b.entry_eigval[i], 1e-12 * (1 + std::fabs(b.entry_eigval[i]))) << c.fact;
    for (int i = 1; i <= b.dim; ++i) {
      // H·v = λ·v for every returned column.
      hbldu3gen(c.p, c.N, c.l, b.m(4), b.m(1), b.m(2), b.m(3), kQuiet);
      for (int r = 1; r <= b.dim; ++r) {
        double hv = 0;
        for (int k = 1; k <= b.dim; ++k) hv += b.m(4)(r, k) * b.m(0)(k, i);
        EXPECT_NEAR(hv, b.eigval[i - 1] * b.m(0)(r, i), 1e-10 * (1 + std::fabs(b.eigval.back()))) << c.fact;
      }
    }
  }
}

TEST(Assgnu3, EveryPrintLevelGivesTheSameBitsAndLabels) {
  // Below print level 3 the trials are built and solved as bands, from 3 on
  // densely for their trace lines and listings: labels, energies and states
  // must not tell the two apart.
  struct Case {
    const char* fact;
    bool bent;
    int N;
    Hampar p;
  };
  const Hampar linear = parameters({{1, 675.0}, {2, -2.0}, {3, 2.5}, {4, -1.92}});
  const Hampar bent = parameters({{1, 200.0}, {3, 11.0}, {4, -1.0}});
  Hampar linear_penta = linear, bent_penta = bent;
  linear_penta[12] = 1e-3;
  bent_penta[13] = 1e-2;
  const Case cases[] = {
      {"linear, tridiagonal", false, 60, linear},
      {"linear, pentadiagonal", false, 60, linear_penta},
      {"bent, tridiagonal", true, 60, bent},
      {"bent, pentadiagonal", true, 60, bent_penta},
  };
  for (const Case& c : cases) {
    Block band(c.N, 0), dense(c.N, 0);
    band.hampar = dense.hampar = c.p;
    const Captured by_band = band.assign(c.bent, 1);
    dense.assign(c.bent, 3);
    EXPECT_NE(by_band.out, "0  ITERATIONS TO PROJECT\n") << c.fact << ": the case must scale";
    EXPECT_EQ(band.qlabel, dense.qlabel) << c.fact;
    EXPECT_EQ(band.eigval, dense.eigval) << c.fact;
    for (int i = 1; i <= band.dim; ++i)
      for (int j = 1; j <= band.dim; ++j) ASSERT_EQ(band.m(0)(j, i), dense.m(0)(j, i)) << c.fact;
  }
}

TEST(Assgnu3, TracesByPrintLevel) {
  // The "MAXC" reading is traced at 3 in the bent case and at 4 in the
  // linear case; print level 0 prints nothing.
  struct Case {
    const char* fact;
    bool bent;
    int level;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"level 0: nothing", true, 0, {}},
      {"bent, level 3: the reference basis is built on the first call for the block", true, 3,
       {"SUBROUTINE ASSIGN STARTS HERE", "SUBROUTINE SO3CASBUILD STARTS HERE", "SUBROUTINE SO3CASBUILD ENDS HERE",
        "SUBROUTINE MAXC", "MAXC F", "3 2 1 0", "0  ITERATIONS TO PROJECT"}},
      {"linear, level 3", false, 3, {"SUBROUTINE ASSIGN STARTS HERE", "SUBROUTINE MAXC", "0  ITERATIONS TO PROJECT"}},
      {"linear, level 4", false, 4,
       {"SUBROUTINE ASSIGN STARTS HERE", "SUBROUTINE MAXC", "MAXC F", "0 2 4 6", "0  ITERATIONS TO PROJECT"}},
  };
  for (const Case& c : cases) {
    // Readable at once in either case.
    const Hampar hampar = c.bent ? parameters({{1, 1.0}, {4, 1.0}}) : parameters({{1, 1.0}, {4, 0.01}});
    Block b(6, 0);
    const int width = hbldu3gen(hampar, 6, 0, b.m(0), b.m(1), b.m(2), b.m(3), kQuiet);
    b.eigval.assign(b.dim, 0.0);
    b.qlabel.assign(b.dim, 0);
    b.work.solver.solve(b.m(0), b.dim, width, b.eigval.data());
    const Captured out = capture([&] {
      assgnu3(c.bent, hampar, 6, 0, b.m(1), b.m(2), b.m(3), b.m(0), b.eigval.data(), b.qlabel.data(), b.work, b.memory,
              Printout(c.level));
    });
    EXPECT_EQ(lines_of(out.out), c.lines) << c.fact;
  }
}

// What a block keeps (its labels, its W² eigenbasis) lives per block, not
// per workspace: solved again in another workspace, the block finds both,
// and so builds W² once less; another N forgets them.
TEST(BlockMemory, WhatABlockKeptServesItInAnyWorkspace) {
  const int N = 12, l = 1, dim = block_dim(N, l);
  const Hampar hampar = parameters({{1, 1.0}, {4, 1.0}});
  BlockWorkspace a, b;
  a.prepare(N);
  b.prepare(N);
  BlockMemory memory;
  memory.prepare(N);
  EXPECT_EQ(memory.previous_labels(l, dim), nullptr) << "nothing kept yet";
  auto builds_of_w2 = [](const std::string& out) {
    std::size_t count = 0;
    for (std::size_t at = out.find("SO3CASBUILD STARTS"); at != std::string::npos;
         at = out.find("SO3CASBUILD STARTS", at + 1))
      ++count;
    return count;
  };
  const std::string first = capture([&] { solve_block(true, hampar, N, l, a, memory, Printout(3)); }).out;
  const int* kept = memory.previous_labels(l, dim);
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(std::equal(kept, kept + dim, a.qlabel.begin())) << "the labels it got are kept";
  const std::string second = capture([&] { solve_block(true, hampar, N, l, b, memory, Printout(3)); }).out;
  EXPECT_EQ(builds_of_w2(second) + 1, builds_of_w2(first)) << "the eigenbasis of W² comes from the memory";
  EXPECT_TRUE(std::equal(a.qlabel.begin(), a.qlabel.begin() + dim, b.qlabel.begin()));
  EXPECT_TRUE(std::equal(a.eigval.begin(), a.eigval.begin() + dim, b.eigval.begin()));
  memory.prepare(N + 1);
  EXPECT_EQ(memory.previous_labels(l, block_dim(N + 1, l)), nullptr) << "another N forgets";
}

}  // namespace
}  // namespace u3
