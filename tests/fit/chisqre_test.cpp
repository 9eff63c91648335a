#include "fit/chisqre.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "algebra/hamiltonian.hpp"
#include "common/run.hpp"
#include "tests/fit/fit_test_support.hpp"
#include "tests/fit/report_lines.hpp"
#include "tests/support.hpp"

namespace u3 {
namespace {

using testing_support::lines_of;
using testing_support::lines_starting;

using Parameters = std::array<double, kHamparSlots>;

Parameters only(std::initializer_list<std::pair<int, double>> slots) {
  Parameters p{};
  for (auto [slot, value] : slots) p[slot - 1] = value;
  return p;
}

// Realistic coefficients with every term present.
constexpr Parameters kAllTerms = {600.0, -2.5, 3.0,  0.9,  0.01, -0.02, 0.015,
                                  1e-4,  2e-4, -1e-4, 3e-5, 2e-5,  1e-6,  -2e-6};

class Chisqre : public testing_support::InTempDir {
 protected:
  static void configure(bool bent, int n2, int lmax, bool eminl, int iprint, int vmax = 100) {
    write_file("minuit_u3_fit.inp", std::string("&inp0 bent = ") + (bent ? "T" : "F") + ", dtfl = 'levels.dat' /\n" +
                                        "&inp1 n2 = " + std::to_string(n2) + ", lmax = " + std::to_string(lmax) +
                                        ", vmax = " + std::to_string(vmax) + ", eminl = " + (eminl ? "T" : "F") +
                                        " /\n&inp2 iprint = " + std::to_string(iprint) + " /\n");
  }

  // One evaluation in a given context, in the minimiser's call IFLAG: its
  // value, data count, standard output and error stream.
  struct Evaluation {
    double chi2;
    int number_data;
    std::string out, err;
  };
  static Evaluation evaluate_in(FitContext& context, const Parameters& p, int iflag = 4) {
    Evaluation e{};
    const testing_support::Captured printed = testing_support::capture([&] {
      const u3::Evaluation found = chisqre(p, iflag, context.graf, context);
      context.graf = found.print_level;
      e.chi2 = found.chi2;
      e.number_data = found.number_data;
    });
    e.out = printed.out;
    e.err = printed.err;
    return e;
  }
  // The same in a fresh context, as the first evaluation of a run.
  static Evaluation evaluate(const Parameters& p, EigenMethod method = EigenMethod::fast, int iflag = 4) {
    FitContext context(method);
    return evaluate_in(context, p, iflag);
  }
};

// Only P11 = 1 in the linear case: H = n̂, eigenvalues n with labels n.
// N = 4: l = 0 has n = 0, 2, 4; l = 1 has n = 1, 3; l = 2 has n = 2, 4.
constexpr const char* kLinearLevels =
    "5\n"
    "2.5 0.5 2 0\n"  // l = 0: (2 − 2.5)² / 0.25 = 1
    "4.0 0.0 4 0\n"  // error 0: not fitted, not counted
    "2.0 1.0 3 1\n"
    "1.0 0.5 4 2\n"
    "9.0 1.0 9 1\n";  // first label above vmax = 8: dropped

TEST_F(Chisqre, EminRuleInBothModes) {
  write_file("levels.dat", kLinearLevels);
  struct Case {
    const char* fact;
    bool eminl;
    double chi2;
    int emin_lines;
  };
  const Case cases[] = {
      // l = 1: n = 1 is the E_MIN state, 3 − 1 = 2 matches 2.0; l = 2: 4 − 2 = 2
      // against 1.0 gives 4.
      {"eminl true: every block from its own lowest label", true, 1.0 + 0.0 + 4.0, 3},
      // From the l = 0 reference (0): l = 1 gives (3 − 2)² = 1, l = 2 (4 − 1)²/0.25 = 36.
      {"eminl false: every block from the E_MIN state of l = 0", false, 1.0 + 1.0 + 36.0, 1},
  };
  for (const Case& c : cases) {
    configure(false, 4, 2, c.eminl, 2, 8);
    const Evaluation e = evaluate(only({{1, 1.0}}));
    EXPECT_DOUBLE_EQ(e.chi2, c.chi2) << c.fact;
    EXPECT_EQ(e.number_data, 3) << c.fact << ": the level with error 0 is not counted";
    const auto emin = lines_starting(e.out, "J(E_MIN) = ");
    EXPECT_EQ(static_cast<int>(emin.size()), c.emin_lines) << c.fact;
    if (!emin.empty()) {
      EXPECT_EQ(emin.front(), "J(E_MIN) =  1") << c.fact << ": the lowest energy carries the lowest label";
    }
  }
}

TEST_F(Chisqre, BentCaseFromTheW2Eigenstates) {
  // Only P23 = −1 in the bent case: H = −W², whose eigenstates are the
  // reference states; energies −w(w + 1), v = (N − w)/2, w = N, N − 2, … ≥ l.
  // N = 4: l = 0 has w = 4, 2, 0 (0, 14, 20 from v = 0); l = 1 has w = 4, 2
  // (0, 14).
  write_file("levels.dat",
             "3\n"
             "14.0 1.0 1 0\n"
             "21.0 1.0 2 0\n"
             "13.0 2.0 1 1\n");
  configure(true, 4, 1, true, 0);
  const Evaluation e = evaluate(only({{4, -1.0}}));
  EXPECT_DOUBLE_EQ(e.chi2, 1.0 + 0.25);
  EXPECT_EQ(e.out.rfind("NUMBER OF DATA =  3 CHI2 =  1.2", 0), 0u) << e.out;
  EXPECT_EQ(lines_of(e.out).size(), 1u) << "print level 0: the summary line alone";
}

TEST_F(Chisqre, PrintLevelsAndTheFinalCall) {
  write_file("levels.dat", kLinearLevels);
  struct Case {
    const char* fact;
    int iprint, iflag;
    int reports;  // case lines
    bool echo, summary;
  };
  const Case cases[] = {
      {"below 0: nothing at all", -1, 4, 0, false, false},
      {"0: the summary line only", 0, 4, 0, false, true},
      {"1: a report per block and the echo", 1, 4, 3, true, true},
      {"IFLAG 3 forces reports and echo at 0", 0, 3, 3, true, true},
      {"IFLAG 3 forces them even below 0, without summary", -1, 3, 3, true, false},
  };
  for (const Case& c : cases) {
    configure(false, 4, 2, true, c.iprint, 8);
    const Evaluation e = evaluate(only({{1, 1.0}}), EigenMethod::fast, c.iflag);
    EXPECT_EQ(lines_starting(e.out, "    LINEAR CASE").size(), static_cast<std::size_t>(c.reports)) << c.fact;
    EXPECT_EQ(lines_starting(e.out, " ONE BODY :: ").size(), c.echo ? 1u : 0u) << c.fact;
    EXPECT_EQ(lines_starting(e.out, "NUMBER OF DATA = ").size(), c.summary ? 1u : 0u) << c.fact;
    if (c.iprint < 0 && c.iflag != 3) {
      EXPECT_EQ(e.out, "") << c.fact;
    }
  }
}

TEST_F(Chisqre, TraceLinesAtHighPrintLevels) {
  write_file("levels.dat", "0\n");
  configure(false, 2, 0, true, 4);
  const Evaluation e = evaluate(only({{1, 1.0}}));
  const std::vector<std::string> lines = lines_of(e.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "tSTARTING CHISQRE CALCULATION");
  EXPECT_EQ(lines[1], "CHISQRE :: IFLAG =  4");
  auto at = [&](const std::string& line) {
    const auto found = std::find(lines.begin(), lines.end(), line);
    EXPECT_NE(found, lines.end()) << "missing: " << line;
    return found - lines.begin();
  };
  // Per block: the header, the eigenvalue list (i, eigval(i)), then the report.
  EXPECT_LT(at("N =  2  L =  0"), at("Hamiltonian eigenvalues"));
  EXPECT_EQ(lines[at("Hamiltonian eigenvalues") + 1], "1 0.0");
  EXPECT_EQ(lines[at("Hamiltonian eigenvalues") + 2], "2 2.0");
  EXPECT_LT(at("Hamiltonian eigenvalues"), at("SUBROUTINE DSDT"));
  EXPECT_LT(at("SUBROUTINE DSDT"), at("NUMBER OF DATA =  0 CHI2 =  0.0  SDEV =  nan"));
}

TEST_F(Chisqre, SdevWithoutData) {
  // No level, or only levels with error 0: no datum, SDEV 0/0.
  for (const char* levels : {"0\n", "1\n4.0 0.0 4 0\n"}) {
    write_file("levels.dat", levels);
    configure(false, 4, 2, true, 0);
    const Evaluation e = evaluate(only({{1, 1.0}}));
    EXPECT_EQ(e.number_data, 0);
    const std::string line = lines_starting(e.out, "NUMBER OF DATA = ").at(0);
    EXPECT_NE(line.find("SDEV =  nan"), std::string::npos) << line;
  }
}

TEST_F(Chisqre, ParameterEcho) {
  write_file("levels.dat", "0\n");
  configure(false, 2, 0, true, 1);
  const Parameters p = {1.0, -2.5, 1.23456789e7, 0.2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1e-5};
  const Evaluation e = evaluate(p);
  const std::vector<std::string> want = {
      " ONE BODY ::  P11 =      1.0000    ",
      " TWO BODY ::  P21 =    -2.50000     P22 =    0.123457E+08 P23 =    0.200000    ",
      " THREE BODY ::  P31 =     0.00000     P32 =     0.00000     P33 =     0.00000    ",
      " FOUR BODY (i)::  P41 =     0.00000     P42 =     0.00000     P43 =     0.00000    ",
      " FOUR BODY (ii)::  P44 =     0.00000     P45 =     0.00000     P46 =     0.00000    ",
      " FOUR BODY (iii)::  P47 =    0.100000E-04",
  };
  const std::vector<std::string> lines = lines_of(e.out);
  ASSERT_GE(lines.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - 6, lines.end()), want);
  std::ostringstream three;
  write_parameter_echo(three, p, 3);
  EXPECT_EQ(lines_of(three.str())[0], "   ONE BODY ::  P11 =      1.0000    ") << "the objective's echo leads with 3 blanks";
}

TEST_F(Chisqre, LmaxAboveNStopsBeforeAnything) {
  write_file("levels.dat", "this file is never read\n");
  configure(false, 4, 5, true, 0);
  try {
    const Evaluation e = evaluate(kAllTerms);
    FAIL() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.message(), "LMX > N2, SAYONARA ");
  }
}

TEST_F(Chisqre, LastBlockOfDimensionOne) {
  // lmax = N: the block l = N has one state, at 0 from its own E_MIN state.
  write_file("levels.dat", "1\n0.5 0.5 5 5\n");
  configure(false, 5, 5, true, 1);
  const Evaluation e = evaluate(kAllTerms);
  EXPECT_DOUBLE_EQ(e.chi2, 1.0);
  EXPECT_EQ(lines_starting(e.out, "        0.00000000D+00  (  5  5)").size(), 1u);
}

TEST_F(Chisqre, AnAssignmentThatGivesUpScalingWarnsAndTheEvaluationGoesOn) {
  // Only P23: H = W² in the linear case. Scaling it changes no eigenvector,
  // so the blocks whose states are too mixed to read never pass; each warns
  // once on the error stream and labels its states one to one.
  write_file("levels.dat", "3\n0.0 1.0 0 0\n10.0 1.0 2 0\n30.0 1.0 4 0\n");
  configure(false, 8, 1, true, 0);
  const Evaluation e = evaluate(only({{4, 1.0}}));
  const std::vector<std::string> warnings = lines_of(e.err);
  ASSERT_EQ(warnings.size(), 2u) << "one line per block";
  EXPECT_NE(warnings[0].find("N = 8 L = 0"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("N = 8 L = 1"), std::string::npos) << warnings[1];
  // W² in l = 0 has the eigenvalues w(w + 1), w = 0, 2, …, 8: 0, 6, 20, 42,
  // 72. The one-to-one labelling gives n = 0 to the state at 6, n = 2 to 20
  // and n = 4 to 72: measured from 6, (14 − 10)² + (66 − 30)².
  EXPECT_NEAR(e.chi2, 16.0 + 1296.0, 1e-9);
  EXPECT_EQ(e.number_data, 3);
  EXPECT_EQ(lines_starting(e.out, "NUMBER OF DATA =  3").size(), 1u) << e.out;
  // The same evaluation again: the same warnings and value.
  const Evaluation again = evaluate(only({{4, 1.0}}));
  EXPECT_EQ(lines_of(again.err), warnings);
  EXPECT_EQ(again.chi2, e.chi2);
}

TEST_F(Chisqre, AnEigensolverThatDoesNotConvergeWarnsOncePerRun) {
  // A NaN coefficient: no route converges on any block. One line names the
  // routine and the first block, and the evaluations go on and give a value.
  write_file("levels.dat", "2\n0.0 1.0 0 0\n10.0 1.0 2 0\n");
  configure(false, 8, 2, true, 0);
  FitContext context;
  const Parameters p = only({{1, 1.0}, {4, std::nan("")}});
  const Evaluation first = evaluate_in(context, p), second = evaluate_in(context, p);
  const std::vector<std::string> warnings = lines_starting(first.err + second.err, "WARNING: DSTEDC");
  ASSERT_EQ(warnings.size(), 1u) << first.err << second.err;
  EXPECT_NE(warnings[0].find("DID NOT CONVERGE (INFO = "), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("IN BLOCK N = 8 L = 0"), std::string::npos) << warnings[0];
  EXPECT_EQ(lines_starting(second.out, "NUMBER OF DATA =  2").size(), 1u) << second.out;
}

TEST_F(Chisqre, RepeatableAndIndependentOfTheEigensolver) {
  // The dense QR solver and the fast band solvers give the same labels, the
  // same energies to rounding, and so the same chi-square; each evaluation
  // depends only on the parameters and the files.
  write_file("levels.dat",
             "8\n"
             "0.0 1.0 0 0\n 1180.0 2.0 2 0\n 2350.0 5.0 4 0\n 590.0 1.0 1 1\n"
             "1765.0 3.0 3 1\n 1170.0 2.0 2 2\n 1780.0 4.0 4 2\n 2390.0 3.0 3 3\n");
  struct Case {
    const char* fact;
    bool bent;
    Parameters p;
  };
  Parameters tridiagonal = kAllTerms;
  tridiagonal[12] = tridiagonal[13] = 0.0;
  const Case cases[] = {
      {"linear, every term", false, kAllTerms},
      {"linear, tridiagonal", false, tridiagonal},
      {"bent, every term", true, kAllTerms},
      {"bent, tridiagonal", true, tridiagonal},
  };
  for (const Case& c : cases) {
    // Labels of the bent case are v = 0 … dim − 1; the levels above serve both.
    configure(c.bent, 60, 3, true, 1);
    const Evaluation fast = evaluate(c.p), again = evaluate(c.p), dense = evaluate(c.p, EigenMethod::dsyev);
    EXPECT_EQ(fast.chi2, again.chi2) << c.fact;
    EXPECT_EQ(fast.out, again.out) << c.fact;
    EXPECT_NEAR(fast.chi2, dense.chi2, 1e-9 * std::max(1.0, dense.chi2)) << c.fact;
    // The calculated levels of every report: same labels, energies to rounding.
    const auto fast_lines = lines_starting(fast.out, "       "), dense_lines = lines_starting(dense.out, "       ");
    ASSERT_EQ(fast_lines.size(), dense_lines.size()) << c.fact;
    for (std::size_t k = 0; k < fast_lines.size(); ++k) {
      const std::string& f = fast_lines[k];
      const std::string& d = dense_lines[k];
      if (f.size() < 32 || f[24] != '(') continue;  // not a calculated level
      EXPECT_EQ(f.substr(24), d.substr(24)) << c.fact << ": labels of line " << k;
      std::string fe = f.substr(7, 15), de = d.substr(7, 15);
      std::replace(fe.begin(), fe.end(), 'D', 'E');
      std::replace(de.begin(), de.end(), 'D', 'E');
      EXPECT_NEAR(std::stod(fe), std::stod(de), 1e-9 * std::max(1.0, std::fabs(std::stod(de)))) << c.fact;
    }
  }
}

TEST_F(Chisqre, BlocksSideBySidePrintWhatTheSerialEvaluationPrints) {
  // Blocks solved at once print into buffers of their own and are finished
  // in order: at every print level, in both cases, and over two evaluations
  // of one run (the second reads the labels the first left as guesses), the
  // output, warnings, value and data count are the serial ones exactly.
  write_file("levels.dat",
             "8\n"
             "0.0 1.0 0 0\n 1180.0 2.0 2 0\n 2350.0 5.0 4 0\n 590.0 1.0 1 1\n"
             "1765.0 3.0 3 1\n 1170.0 2.0 2 2\n 1780.0 4.0 4 2\n 2390.0 3.0 3 3\n");
  Parameters shifted = kAllTerms;
  shifted[0] *= 1.01;
  for (const bool bent : {false, true}) {
    for (const int iprint : {-1, 0, 1, 2, 3, 4, 5}) {
      configure(bent, 24, 4, !bent, iprint);
      FitContext serial;
      const Evaluation s1 = evaluate_in(serial, kAllTerms), s2 = evaluate_in(serial, shifted, 3);
      for (const int threads : {2, 3, 8}) {
        FitContext side_by_side;
        side_by_side.threads = threads;
        const Evaluation t1 = evaluate_in(side_by_side, kAllTerms), t2 = evaluate_in(side_by_side, shifted, 3);
        const std::string fact = std::string(bent ? "bent" : "linear") + ", iprint " + std::to_string(iprint) +
                                 ", " + std::to_string(threads) + " threads";
        EXPECT_EQ(t1.out, s1.out) << fact;
        EXPECT_EQ(t2.out, s2.out) << fact;
        EXPECT_EQ(t1.err + t2.err, s1.err + s2.err) << fact;
        EXPECT_EQ(t1.chi2, s1.chi2) << fact;
        EXPECT_EQ(t2.chi2, s2.chi2) << fact;
        EXPECT_EQ(t2.number_data, s2.number_data) << fact;
      }
    }
  }
}

TEST_F(Chisqre, ABlockTooLargeIsRefused) {
  // Refused before the levels are read (there is no levels file here), so
  // that nothing is sized by an lmax as large as N first.
  struct Case {
    int n2, lmax;
  };
  for (const Case c : {Case{200000, 0}, Case{2000000000, 0}, Case{2000000000, 2000000000}}) {
    configure(false, c.n2, c.lmax, true, 0);
    try {
      evaluate(only({{1, 1.0}}));
      FAIL() << "N = " << c.n2 << " accepted";
    } catch (const FatalError& error) {
      EXPECT_NE(std::string(error.what()).find("N = " + std::to_string(c.n2)), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace u3
