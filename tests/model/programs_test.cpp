// The three model programs run as whole processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "algebra/block.hpp"
#include "common/freeform.hpp"
#include "common/lapack.hpp"
#include "common/run.hpp"
#include "model/hbldu3mod.hpp"
#include "model/tridiagonal_solvers.hpp"
#include "tests/run_process.hpp"
#include "tests/support.hpp"

namespace u3::model {
namespace {

using test::ProcessResult;
using test::run_process;

// The five input lines.
std::string input(int N, int l, int option, double eps, double xi) {
  std::ostringstream text;
  // Seventeen significant digits let every double written here be read back as the same value.
  text.precision(17);
  text << N << '\n' << l << '\n' << option << '\n' << eps << '\n' << xi << '\n';
  return text.str();
}

// The blank-separated numbers of a line.
std::vector<double> numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> values;
  for (std::string word; in >> word;) {
    char* end = nullptr;
    // The value is kept even when the word is not a number, so one bad word fails the expectation
    // without shifting the positions of the others.
    values.push_back(std::strtod(word.c_str(), &end));
    EXPECT_EQ(*end, '\0') << "not a number: " << word;
  }
  return values;
}

// The first number of each line of standard output.
std::vector<double> first_numbers(const ProcessResult& r) {
  std::vector<double> values;
  // at(0) throws on a line with no numbers, which ends the test instead of reading past the end.
  for (const std::string& line : r.out_lines()) values.push_back(numbers(line).at(0));
  return values;
}

// Levels of the limits: xi = 0 gives eps·n, xi = 1 gives
// eps·(N(N + 1) − w(w + 1))/(N − 1), w = N, N − 2, … >= l; ascending for eps > 0.
std::vector<double> closed_form_levels(int N, int l, double eps, double xi) {
  std::vector<double> levels;
  for (int i = 1; i <= block_dim(N, l); ++i) {
    // w pairs with basis index i as N − 2(i − 1); for N = 10, l = 0, eps = 1, xi = 1, w = 10 gives
    // 0 and w = 8 gives (110 − 72)/9 ≈ 4.22.
    const int n = basis_n(N, l, i), w = N - 2 * (i - 1);
    levels.push_back(xi == 0.0 ? eps * n
                               : eps / (N - 1) * (static_cast<double>(N) * (N + 1) - static_cast<double>(w) * (w + 1)));
  }
  // A negative eps reverses either formula, so the levels are sorted to match the programs'
  // ascending output.
  std::sort(levels.begin(), levels.end());
  return levels;
}

void expect_levels_near(const std::vector<double>& got, const std::vector<double>& want, const std::string& fact) {
  // A size mismatch ends the helper before the element loop could read out of range.
  ASSERT_EQ(got.size(), want.size()) << fact;
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], want[i], 1e-10 * (1 + std::abs(want[i]))) << fact << ", level " << i + 1;
}

struct Program {
  const char* name;
  const char* path;
  int n2max;
};
// n2max mirrors each program's capacity: 6000 for the two dense programs and 40000 for u3tridiag.
const Program kLevels{"u3levels", U3LEVELS, 6000};
const Program kStates{"u3states", U3STATES, 6000};
const Program kTridiag{"u3tridiag", U3TRIDIAG, 40000};

// The three programs start alike (start_model_run): the stop and input-error
// tables run in full on u3levels, with one wiring row for each of the
// others, whose capacity and own stop differ.
struct Ending {
  const char* fact;
  // A reference to one of the three long-lived Program constants, so every table row shares it.
  const Program& program;
  std::string in;
  const char* report;  // the whole error stream of a stop; a part of an input error's
};

void expect_stop(const Ending& c) {
  const ProcessResult r = run_process(c.program.path, c.in);
  // A stop ends with the same status as refused input, with the whole error stream fixed and
  // nothing written to standard output.
  EXPECT_EQ(r.status, kStatusInputError) << c.program.name << ": " << c.fact;
  EXPECT_EQ(r.err, c.report) << c.program.name << ": " << c.fact;
  EXPECT_EQ(r.out, "") << c.program.name << ": " << c.fact;
}

void expect_input_error(const Ending& c) {
  const ProcessResult r = run_process(c.program.path, c.in);
  // Any non-zero status is accepted, but it must not come from a signal.
  EXPECT_NE(r.status, 0) << c.program.name << ": " << c.fact;
  EXPECT_FALSE(r.signaled) << c.program.name << ": " << c.fact;
  // Every input error names the program and the standard input, followed by the case's own text.
  EXPECT_NE(r.err.find(std::string(c.program.name) + ": input error: standard input"), std::string::npos)
      << c.program.name << ": " << c.fact << ": " << r.err;
  EXPECT_NE(r.err.find(c.report), std::string::npos) << c.program.name << ": " << c.fact << ": " << r.err;
  EXPECT_EQ(r.out, "") << c.program.name << ": " << c.fact;
}

TEST(ModelPrograms, StopsHaveTheirTextsAndTheStatusOfRefusedInput) {
  // M is u3levels' capacity, so M + 1 is the smallest N that stops.
  const int M = kLevels.n2max;
  // u3tridiag also stops when the option exceeds the dimension: dim 1 with option 2, and dim 6 (N
  // = 10, l = 0) with option 7.
  const Ending cases[] = {
      {"l > N", kLevels, input(10, 11, 1, 1.0, 0.5), "STOP LMX > N2, SAYONARA \n"},
      {"N above the capacity", kLevels, input(M + 1, 0, 1, 1.0, 0.5), "STOP N2 > N2MAX, SAYONARA \n"},
      {"l > N is tested first", kLevels, input(M + 2, M + 3, 1, 1.0, 0.5), "STOP LMX > N2, SAYONARA \n"},
      {"a negative N below l stops as l > N", kLevels, input(-4, 0, 1, 1.0, 0.5), "STOP LMX > N2, SAYONARA \n"},
      {"N above its own capacity", kStates, input(6001, 0, 1, 1.0, 0.5), "STOP N2 > N2MAX, SAYONARA \n"},
      {"N above its own capacity", kTridiag, input(40001, 0, 1, 1.0, 0.5), "STOP N2 > N2MAX, SAYONARA \n"},
      {"l = N (dim 1), option 2", kTridiag, input(9, 9, 2, 1.0, 0.5), "STOP ERROR :: IOPTS > DIM. SAYONARA BABY\n"},
      {"option dim + 1", kTridiag, input(10, 0, 7, 1.0, 0.5), "STOP ERROR :: IOPTS > DIM. SAYONARA BABY\n"},
  };
  for (const Ending& c : cases) expect_stop(c);
}

TEST(ModelPrograms, InputErrorsNameTheFaultWithNonZeroStatus) {
  // eps·xi = 1e600 overflows, so the built elements are not finite; each program must refuse that
  // input.
  const Ending cases[] = {
      {"N = 1 divides by N - 1", kLevels, input(1, 0, 1, 1.0, 0.5), "line 1: N = 1"},
      {"a negative l", kLevels, input(10, -1, 1, 1.0, 0.5), "line 2: N = 10, l = -1"},
      {"a negative N and l", kLevels, input(-2, -3, 1, 1.0, 0.5), "l = -3"},
      {"a malformed N", kLevels, "ten\n0\n1\n1.0\n0.5\n", "line 1: N"},
      {"an input that ends early", kLevels, "10\n0\n1\n1.0\n", "ends before xi"},
      {"energies beyond double range", kLevels, input(10, 0, 1, 1e300, 1e300), "beyond the range"},
      {"energies beyond double range", kStates, input(10, 0, 1, 1e300, 1e300), "beyond the range"},
      {"energies beyond double range", kTridiag, input(10, 0, 1, 1e300, 1e300), "beyond the range"},
  };
  for (const Ending& c : cases) expect_input_error(c);
}

TEST(ModelPrograms, LevelOutputOptions) {
  // N = 10, l = 0: dim 6.
  struct Case {
    const char* fact;
    const Program& program;
    int option;
    std::size_t lines;
    bool from_lowest;  // the levels are printed as E_i − E_1
  };
  const Case cases[] = {
      {"option 0: E_1 alone", kLevels, 0, 1, false},
      {"option 1: every level", kLevels, 1, 6, false},
      {"a negative option is option 1", kLevels, -4, 6, false},
      {"option 2: from the lowest", kLevels, 2, 6, true},
      {"an option above 3 is option 2", kLevels, 9, 6, true},
      {"option 3: levels, a line of #, dim - 1 spacings", kLevels, 3, 6 + 1 + 5, true},
      {"option 0: E_1 alone", kTridiag, 0, 1, false},
      {"option 1: every level", kTridiag, 1, 6, false},
      {"a negative option is option 1", kTridiag, -1, 6, false},
      {"option 2: from the lowest", kTridiag, 2, 6, true},
      {"option k: the lowest k levels", kTridiag, 4, 4, false},
      {"option dim: all levels", kTridiag, 6, 6, false},
  };
  // Option 1 of u3levels gives the six reference levels that every case is measured against.
  const ProcessResult all = run_process(U3LEVELS, input(10, 0, 1, 1.0, 0.5));
  const std::vector<double> E = first_numbers(all);
  ASSERT_EQ(E.size(), 6u);
  for (const Case& c : cases) {
    const std::string fact = std::string(c.program.name) + ": " + c.fact;
    const ProcessResult r = run_process(c.program.path, input(10, 0, c.option, 1.0, 0.5));
    ASSERT_EQ(r.status, 0) << fact << r.err;
    const std::vector<std::string> lines = r.out_lines();
    // For option 3 that is 6 levels, the line of #, and 5 spacings, 12 lines in all.
    ASSERT_EQ(lines.size(), c.lines) << fact;
    // Only the first six lines are levels; option 3's later lines are checked separately below.
    for (std::size_t i = 0; i < std::min<std::size_t>(c.lines, 6); ++i)
      EXPECT_NEAR(numbers(lines[i]).at(0), E[i] - (c.from_lowest ? E[0] : 0.0), 1e-12) << fact << ", line " << i + 1;
    if (c.from_lowest) {
      // The offset of the lowest level from itself must be printed as exactly the text 0.0.
      EXPECT_EQ(lines[0], "0.0") << fact << ": the first value is exactly 0";
    }
    if (c.option == 3) {
      EXPECT_EQ(lines[6], "####################################") << fact;
      for (int i = 1; i <= 5; ++i) {
        // Each spacing line holds its index i and the gap between levels i and i + 1, the 0-based
        // E[i] − E[i − 1].
        const std::vector<double> v = numbers(lines[6 + i]);
        ASSERT_EQ(v.size(), 2u) << fact;
        EXPECT_EQ(v[0], i) << fact;
        EXPECT_NEAR(v[1], E[i] - E[i - 1], 1e-12) << fact;
      }
    }
  }
}

TEST(ModelPrograms, OneStateBlocks) {
  struct Case {
    const char* fact;
    const Program& program;
    int l, option;
    std::vector<std::string> lines;
  };
  // N = 9, l = 9 or 8: dim 1, the single level hampar(1)·l = (1 − 0.5)·2·l.
  const Case cases[] = {
      {"l = N: one level", kLevels, 9, 1, {"9.0"}},
      {"l = N - 1, option 3: the line of # and no spacing", kLevels, 8, 3, {"0.0", "####################################"}},
      {"l = N, option 0", kTridiag, 9, 0, {"9.0"}},
      {"l = N - 1, option 1", kTridiag, 8, 1, {"8.0"}},
      {"l = N: dim, energy, the component 1 at n = l", kStates, 9, 1, {"1", "9.0", "1.0 9 9"}},
      {"l = N - 1: the component 1 at n = l", kStates, 8, 0, {"1", "8.0", "1.0 8 8"}},
  };
  for (const Case& c : cases) {
    // eps = 2, xi = 0.5 gives hampar(1) = 1, so the single level equals l.
    const ProcessResult r = run_process(c.program.path, input(9, c.l, c.option, 2.0, 0.5));
    EXPECT_EQ(r.status, 0) << c.fact;
    EXPECT_EQ(r.out_lines(), c.lines) << c.program.name << ": " << c.fact;
  }
}

TEST(ModelPrograms, ClosedFormLimits) {
  struct Case {
    const char* fact;
    int N, l;
    double eps, xi;
  };
  const Case cases[] = {
      {"xi = 0: levels eps·n", 10, 0, 1.5, 0.0},
      {"xi = 0, odd N - l", 13, 2, 0.5, 0.0},
      {"xi = 0, eps < 0: eps·n sorted", 8, 1, -1.0, 0.0},
      {"xi = 1: levels of N(N+1) - w(w+1)", 10, 0, 1.0, 1.0},
      {"xi = 1, l > 0", 17, 4, 3.0, 1.0},
      {"eps = 0: every level is 0", 12, 1, 0.0, 0.7},
  };
  for (const Case& c : cases) {
    // At eps = 0 every level is 0 whatever xi is, so no closed form is needed for the xi = 0.7
    // case.
    const std::vector<double> want = c.eps == 0.0 ? std::vector<double>(block_dim(c.N, c.l), 0.0)
                                                  : closed_form_levels(c.N, c.l, c.eps, c.xi);
    expect_levels_near(first_numbers(run_process(U3LEVELS, input(c.N, c.l, 1, c.eps, c.xi))), want,
                       std::string("u3levels: ") + c.fact);
    expect_levels_near(first_numbers(run_process(U3TRIDIAG, input(c.N, c.l, 1, c.eps, c.xi))), want,
                       std::string("u3tridiag: ") + c.fact);
    if (c.xi == 0.0 && c.eps > 0) {
      const ProcessResult r = run_process(U3LEVELS, input(c.N, c.l, 3, c.eps, c.xi));
      const std::vector<std::string> lines = r.out_lines();
      const std::size_t dim = want.size();
      // Option 3's spacings follow dim level lines and the line of #, so they start at index dim +
      // 1.
      for (std::size_t i = dim + 1; i < lines.size(); ++i)
        EXPECT_NEAR(numbers(lines[i]).at(1), 2 * c.eps, 1e-12) << c.fact << ": every spacing is 2 eps";
    }
  }
}

// u3states: the dim line, then per state its energy and dim lines (c, n, l).
struct States {
  int dim = 0;
  std::vector<double> E;
  std::vector<std::vector<double>> c;  // c[j][i]
  std::vector<int> n;                  // labels of the first state's lines
};
States parse_states(const ProcessResult& r, int l) {
  States s;
  const std::vector<std::string> lines = r.out_lines();
  s.dim = std::stoi(lines.at(0));
  // After the dim line, each state takes dim + 1 lines: its energy, then its dim component lines.
  for (std::size_t k = 1; k < lines.size(); k += s.dim + 1) {
    s.E.push_back(numbers(lines[k]).at(0));
    s.c.emplace_back();
    for (int i = 1; i <= s.dim; ++i) {
      // at() throws if the output is cut short inside a state.
      const std::vector<double> v = numbers(lines.at(k + i));
      EXPECT_EQ(v.size(), 3u);
      s.c.back().push_back(v[0]);
      // The n labels are read from the first state only.
      if (k == 1) s.n.push_back(static_cast<int>(v[1]));
      EXPECT_EQ(v[2], l) << "every component line ends with l";
    }
  }
  return s;
}

TEST(U3states, LinesLabelsAndOptions) {
  struct Case {
    const char* fact;
    int N, l;
    std::vector<int> n;
  };
  // N = 3, l = 0 gives n = 2, 0: n runs from the largest value <= N that differs from l by an even
  // number, down to l.
  const Case cases[] = {
      {"N=2 l=0: n = 2, 0", 2, 0, {2, 0}},
      {"N=3 l=0: n = 2, 0", 3, 0, {2, 0}},
      {"N=3 l=1: n = 3, 1", 3, 1, {3, 1}},
      {"N=10 l=0: n = 10 … 0", 10, 0, {10, 8, 6, 4, 2, 0}},
  };
  for (const Case& c : cases) {
    const std::size_t dim = c.n.size();
    const ProcessResult lowest = run_process(U3STATES, input(c.N, c.l, 0, 1.0, 0.5));
    const ProcessResult all = run_process(U3STATES, input(c.N, c.l, 1, 1.0, 0.5));
    const std::vector<std::string> lowest_lines = lowest.out_lines(), all_lines = all.out_lines();
    // Option 0 prints the dim line, one energy and dim components.
    ASSERT_EQ(lowest_lines.size(), dim + 2) << c.fact << ": option 0 prints dim + 2 lines";
    ASSERT_EQ(all_lines.size(), 1 + dim * (dim + 1)) << c.fact << ": option 1 prints 1 + dim(dim + 1) lines";
    EXPECT_TRUE(std::equal(lowest_lines.begin(), lowest_lines.end(), all_lines.begin()))
        << c.fact << ": options 0 and 1 share the first dim + 2 lines";
    EXPECT_EQ(parse_states(all, c.l).n, c.n) << c.fact;
    // A negative option must give exactly option 1's output.
    EXPECT_EQ(run_process(U3STATES, input(c.N, c.l, -3, 1.0, 0.5)).out, all.out) << c.fact << ": any option but 0";
  }
}

TEST(U3states, EigenpairsOfTheBlock) {
  const int N = 14, l = 1;
  const double eps = 1.2, xi = 0.6;
  const States s = parse_states(run_process(U3STATES, input(N, l, 1, eps, xi)), l);
  const int dim = block_dim(N, l);
  ASSERT_EQ(s.dim, dim);
  // The block the program diagonalised, rebuilt here.
  std::vector<double> H(static_cast<std::size_t>(dim) * dim), w2(H.size());
  // The block is rebuilt with leading dimension dim so the dense matrix can be multiplied
  // directly.
  hbldu3mod(make_hampar(N, eps, xi), N, l, MatrixView(H.data(), dim), MatrixView(w2.data(), dim),
            testing_support::kQuiet);
  const MatrixView h(H.data(), dim);
  const std::vector<double> levels = first_numbers(run_process(U3LEVELS, input(N, l, 1, eps, xi)));
  for (int j = 0; j < dim; ++j) {
    EXPECT_NEAR(s.E[j], levels[j], 1e-12) << "the energies of u3levels up to rounding";
    for (int k = 0; k < dim; ++k) {
      double dot = 0;
      for (int i = 0; i < dim; ++i) dot += s.c[j][i] * s.c[k][i];
      EXPECT_NEAR(dot, j == k ? 1.0 : 0.0, 1e-13) << "the eigenvectors are orthonormal";
    }
    for (int i = 1; i <= dim; ++i) {
      double Hc = 0;
      for (int k = 1; k <= dim; ++k) Hc += h(i, k) * s.c[j][k - 1];
      // Row by row, the rebuilt H applied to state j's components must give E_j times those
      // components.
      EXPECT_NEAR(Hc, s.E[j] * s.c[j][i - 1], 1e-12) << "H c = E c, state " << j + 1 << " row " << i;
    }
  }
}

// The sign rule: each state's component of largest magnitude is positive,
// the lowest basis index winning a tie. With it the states are those of the
// dense solver on the block (dsyev), whatever signs that solver gave, to
// rounding; and every line is the free-form line of the numbers it holds.
TEST(U3states, StatesOfTheDenseSolverWithTheLargestComponentPositive) {
  struct Case {
    int N, l;
    double eps, xi;
  };
  const Case cases[] = {{120, 0, 1.0, 0.2}, {121, 2, -0.7, 0.5}, {120, 1, 1.0, 1.0}};
  for (const Case& c : cases) {
    const std::string fact = "N = " + std::to_string(c.N) + ", xi = " + std::to_string(c.xi);
    const ProcessResult r = run_process(U3STATES, input(c.N, c.l, 1, c.eps, c.xi));
    const States s = parse_states(r, c.l);
    int dim = block_dim(c.N, c.l);
    ASSERT_EQ(s.dim, dim) << fact;
    std::vector<double> H(static_cast<std::size_t>(dim) * dim), w2(H.size()), E(dim), work(3 * dim);
    hbldu3mod(make_hampar(c.N, c.eps, c.xi), c.N, c.l, MatrixView(H.data(), dim), MatrixView(w2.data(), dim),
              testing_support::kQuiet);
    int lwork = static_cast<int>(work.size()), info = 0;
    // dsyev overwrites H with the eigenvectors, which Z then views.
    dsyev_("V", "U", &dim, H.data(), &dim, E.data(), work.data(), &lwork, &info, 1, 1);
    const MatrixView Z(H.data(), dim);
    // The sign rule is applied to dsyev's vectors so they can be compared with the program's
    // vectors component by component.
    make_largest_component_positive(Z, dim, dim);
    for (int j = 1; j <= dim; ++j) {
      const std::vector<double>& c_j = s.c[j - 1];
      int largest = 0;
      // The search starts at index 0 and replaces only on a strictly larger magnitude, so the
      // lowest index wins a tie, as the rule requires.
      for (int i = 1; i < dim; ++i)
        if (std::abs(c_j[i]) > std::abs(c_j[largest])) largest = i;
      EXPECT_GT(c_j[largest], 0.0) << fact << ", state " << j;
      // The energy tolerance grows with N, as the level magnitudes do.
      EXPECT_NEAR(s.E[j - 1], E[j - 1], 1e-12 * c.N) << fact << ", state " << j;
      for (int i = 1; i <= dim; ++i) EXPECT_NEAR(c_j[i - 1], Z(i, j), 1e-10) << fact << ", state " << j << ", n " << s.n[i - 1];
    }
    for (const std::string& line : r.out_lines()) {
      const std::vector<double> v = numbers(line);
      std::string again;
      // Three numbers mark a component line (a real, then n and l as integers), a decimal point
      // marks an energy, and otherwise the line is the integer dim line.
      if (v.size() == 3) append_free(again, v[0], static_cast<int>(v[1]), static_cast<int>(v[2]));
      else if (line.find('.') != std::string::npos) append_free(again, v.at(0));
      else append_free(again, static_cast<int>(v.at(0)));
      // Formatting the parsed values again must reproduce the line exactly, with append_free
      // adding the newline.
      EXPECT_EQ(again, line + "\n") << fact;
    }
  }
}

// Enough states for the text to be made and written in many rounds of
// blocks: every state once, in ascending order, with the energies of the
// closed form at xi = 1, unit length and the largest component positive.
TEST(U3states, ManyRoundsOfStatesInOrder) {
  const int N = 1200, l = 1;
  // N = 1200, l = 1 gives dim 600 and 600·601 component lines, enough for many rounds.
  const States s = parse_states(run_process(U3STATES, input(N, l, 1, 1.0, 1.0)), l);
  const std::vector<double> want = closed_form_levels(N, l, 1.0, 1.0);
  ASSERT_EQ(s.E.size(), want.size());
  for (std::size_t j = 0; j < want.size(); ++j) {
    EXPECT_NEAR(s.E[j], want[j], 1e-9 * N) << "state " << j + 1;
    double norm2 = 0, largest = 0;
    for (double c : s.c[j]) {
      norm2 += c * c;
      if (std::abs(c) > std::abs(largest)) largest = c;
    }
    // Each printed state must have unit length.
    EXPECT_NEAR(norm2, 1.0, 1e-12) << "state " << j + 1;
    EXPECT_GT(largest, 0.0) << "state " << j + 1;
  }
}

// A large block is solved in runs, and option 0 solves only the first: its
// lines are still the first lines of option 1's, byte for byte, and the
// output is the same on one core.
TEST(U3states, TheLowestStateOfALargeBlockIsTheFirstOfAll) {
  const std::string block = input(1200, 1, 1, 1.0, 0.5), lowest_block = input(1200, 1, 0, 1.0, 0.5);
  const ProcessResult all = run_process(U3STATES, block), lowest = run_process(U3STATES, lowest_block);
  ASSERT_EQ(all.status, 0);
  ASSERT_EQ(lowest.status, 0);
  // N = 1200, l = 1 gives n = 1, 3, …, 1199, 600 states.
  const std::size_t dim = 600;
  ASSERT_EQ(lowest.out_lines().size(), dim + 2);
  // Option 0's whole output must be a byte-for-byte prefix of option 1's.
  EXPECT_EQ(all.out.compare(0, lowest.out.size(), lowest.out), 0);
  // taskset -c 0 confines the program to CPU 0, so the same input runs on a single core.
  const ProcessResult pinned = run_process("/usr/bin/taskset", block, {}, 0, {.arguments = {"-c", "0", U3STATES}});
  EXPECT_EQ(pinned.out, all.out) << "on one core";
}

TEST(U3states, XiZeroGivesBasisStates) {
  const int N = 9, l = 1;
  const double eps = 0.5;
  const ProcessResult r = run_process(U3STATES, input(N, l, 1, eps, 0.0));
  // No component may be printed as negative zero.
  EXPECT_EQ(r.out.find("-0.0 "), std::string::npos) << "every zero component is written 0.0";
  const States s = parse_states(r, l);
  // At xi = 0 the block is diagonal, so each state must be a single basis vector.
  for (std::size_t j = 0; j < s.E.size(); ++j) {
    int nonzero = 0;
    for (int i = 0; i < s.dim; ++i) {
      if (s.c[j][i] == 0.0) continue;
      ++nonzero;
      EXPECT_EQ(s.c[j][i], 1.0) << "a single component, 1: the largest is positive";
      EXPECT_NEAR(s.E[j], eps * s.n[i], 1e-14) << "at the basis state whose eps·n is its energy";
    }
    EXPECT_EQ(nonzero, 1) << "state " << j + 1;
  }
}

TEST(ModelPrograms, CapacityLimitsAreAccepted) {
  struct Case {
    const char* fact;
    const Program& program;
    int N, l, option;
    std::size_t lines;
  };
  // u3states at l = 5998 has dim 2, and option 0 prints the dim line, one energy and two
  // components, 4 lines.
  const Case cases[] = {
      {"u3levels at N = 6000 (dim 3001)", kLevels, 6000, 0, 0, 1},
      {"u3tridiag at N = 40000 (dim 20001)", kTridiag, 40000, 0, 0, 1},
      {"u3tridiag at N = 40000, the lowest 5", kTridiag, 40000, 1, 5, 5},
      {"u3states at N = 6000 (l = 5998, dim 2)", kStates, 6000, 5998, 0, 4},
  };
  for (const Case& c : cases) {
    const ProcessResult r = run_process(c.program.path, input(c.N, c.l, c.option, 1.0, 1.0));
    EXPECT_EQ(r.status, 0) << c.fact << r.err;
    const std::vector<std::string> lines = r.out_lines();
    ASSERT_EQ(lines.size(), c.lines) << c.fact;
    // xi = 1, eps = 1: the levels are (N(N+1) − w(w+1))/(N − 1), the lowest
    // (w = N) 0 up to rounding. u3states prints E_1 on its second line.
    const bool states = &c.program == &kStates;
    const std::vector<double> got = states ? std::vector<double>{numbers(lines[1]).at(0)} : first_numbers(r);
    const std::vector<double> want = closed_form_levels(c.N, c.l, 1.0, 1.0);
    // The loose 1e-6 tolerance reflects level magnitudes of order N at these sizes.
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << c.fact << ", level " << i + 1;
  }
}

}  // namespace
}  // namespace u3::model
