/*
 * Tests cpxpdtu3, which pairs each experimental level with the eigenstate carrying the same first
 * label. It records the eigenstate's index in match, sums the squared residuals over squared
 * errors into chi2, and prints a trace whose lines depend on the print level.
 */
#include "fit/level_matching.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support.hpp"

namespace u3 {
namespace {

// Worked case: level (2.0, σ 0.5, label 2) pairs with index 1 at 3.0 and adds 1/0.25 = 4; level
// (10.0, σ 2, label 4) pairs with index 3 at 9.0 and adds 1/4 = 0.25.
TEST(Cpxpdtu3, PairsByFirstLabelAndSumsThePartialChiSquare) {
  // Block N = 6, l = 0 (linear labels 6, 4, 2, 0); the eigenstates carry
  // labels 0, 2, 6, 4 at energies 0, 3, 5, 9.
  const std::vector<double> eigval = {0.0, 3.0, 5.0, 9.0};
  const std::vector<int> qlabel = {0, 2, 6, 4};
  struct Case {
    const char* fact;
    std::vector<exp_level> levels;  // energy, error, first label, second label
    std::vector<int> match;
    double chi2;
    std::string trace;  // at print level 2
  };
  // A level with error 0 whose label pairs with nothing is not counted as not fitted.
  const Case cases[] = {
      {"no levels: chi2 0", {}, {}, 0.0, "EXPER. LEVELS 0 NOT FITTED LEVELS 0\n"},
      {"(E − E_exp)² / σ² per level", {{2.0, 0.5, 2, 0}, {10.0, 2.0, 4, 0}}, {1, 3}, 4.0 + 0.25,
       "EXPER. LEVELS 2 NOT FITTED LEVELS 0\n"},
      {"a calculated energy equal to the experimental one adds 0", {{5.0, 0.1, 6, 0}}, {2}, 0.0,
       "EXPER. LEVELS 1 NOT FITTED LEVELS 0\n"},
      {"an error of 0 adds nothing and counts as not fitted", {{1.0, 0.0, 2, 0}, {1.0, 1.0, 0, 0}}, {1, 0}, 1.0,
       "EXPER. LEVELS 2 NOT FITTED LEVELS 1\n"},
      {"the same label twice: two terms with the same calculated energy", {{2.0, 1.0, 2, 0}, {4.0, 1.0, 2, 0}},
       {1, 1}, 2.0, "EXPER. LEVELS 2 NOT FITTED LEVELS 0\n"},
      {"a label outside the label set pairs with nothing and adds nothing", {{7.0, 1.0, 8, 0}, {1.0, 0.0, 3, 0}},
       {kNotPaired, kNotPaired}, 0.0, "EXPER. LEVELS 2 NOT FITTED LEVELS 0\n"},
  };
  for (const Case& c : cases) {
    // The extra slot preset to 77 catches writes past ndat, and chi2 = −1 shows that an empty
    // level list still sets chi2 to 0.
    std::vector<int> match(c.levels.size() + 1, 77);
    double chi2 = -1;
    const std::string out = testing_support::printed_at(
        2, [&](Printout print) { cpxpdtu3(6, 0, c.levels, eigval, qlabel, match, chi2, print); });
    EXPECT_DOUBLE_EQ(chi2, c.chi2) << c.fact;
    EXPECT_EQ(std::vector<int>(match.begin(), match.begin() + c.levels.size()), c.match) << c.fact;
    EXPECT_EQ(match.back(), 77) << c.fact << ": nothing beyond ndat is written";
    EXPECT_EQ(out, c.trace) << c.fact;
  }
}

TEST(Cpxpdtu3, TracesByPrintLevel) {
  const std::vector<double> eigval = {0.0};
  const std::vector<int> qlabel = {0};
  const std::vector<exp_level> levels = {{1.0, 1.0, 0, 0}};
  struct Case {
    int level;
    std::string out;
  };
  // Print level 1 prints nothing, level 2 prints the count line, and level 3 also prints the entry
  // and exit lines, compared exactly as printed.
  const Case cases[] = {
      {1, ""},
      {2, "EXPER. LEVELS 1 NOT FITTED LEVELS 0\n"},
      {3, "STARTING SUBROUTINE CPXPDTU3\nEXPER. LEVELS 1 NOT FITTED LEVELS 0\nLEVING SUBROUTINE CPXPDTU3\n"},
  };
  for (const Case& c : cases) {
    std::vector<int> match(1);
    double chi2 = 0;
    const std::string out = testing_support::printed_at(
        c.level, [&](Printout print) { cpxpdtu3(0, 0, levels, eigval, qlabel, match, chi2, print); });
    EXPECT_EQ(out, c.out) << "print level " << c.level;
  }
}

}  // namespace
}  // namespace u3
