/*
 * Tests dsdtu3, which writes the report of one block of given N and l. The report opens with a
 * heading naming the bent or linear case, the data count and the partial chi-square. Depending on
 * the print level, it then adds the table of experimental against calculated levels, the
 * calculated levels and their eigenvectors. Each report is taken through printed_at at a chosen
 * level and compared line by line.
 */
#include "fit/block_report.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fit/level_matching.hpp"
#include "tests/fit/report_lines.hpp"
#include "tests/support.hpp"

namespace u3 {
namespace {

using testing_support::lines_of;

// Joins two lists of expected lines; a is taken by value, so neither operand changes.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The block N = 3, l = 1: dim 2, basis n = 3, 1. Eigenstate 1 (energy 0) has
// label 1, eigenstate 2 (energy 12.345678) label 3; the eigenvectors are
// stored with a leading dimension wider than the block.
struct SmallBlock {
  std::vector<double> eigval = {0.0, 12.345678};
  std::vector<int> qlabel = {1, 3};
  // Column-major with leading dimension 3: eigenvector 1 is (0.6, -0.8), eigenvector 2 is (0.8,
  // 0.6), and the 99.0 padding never appears in the report.
  std::vector<double> ham = {0.6, -0.8, 99.0, 0.8, 0.6, 99.0};
  // Paired with eigenstate 1; paired with eigenstate 2 but with an error too
  // wide for F4.1; a label outside the block, paired with nothing.
  std::vector<exp_level> levels = {{0.5, 0.5, 1, 1}, {12.0, 100.0, 3, 1}, {20.0, 1.0, 5, 1}};
  // For each level, the index of the eigenstate it pairs with.
  std::vector<int> match = {0, 1, kNotPaired};

  std::string report(bool bent, int level, bool with_levels = true) {
    const std::vector<exp_level> none;
    // Without levels, the block gets an empty list and a chi-square of 0, which the heading prints
    // as 0.00000D+00.
    return testing_support::printed_at(level, [&](Printout print) {
      dsdtu3(bent, 3, 1, eigval, with_levels ? levels : none, MatrixView(ham.data(), 3), qlabel, match,
             with_levels ? 1.25 : 0.0, print);
    });
  }
};

const std::string kStars1 = "    ***********************************************************      ";
const std::string kStars2 = "    ***********************************************************";

TEST(Dsdtu3, ReportOfOneSmallBlockLineByLine) {
  const std::vector<std::string> head = {
      "    LINEAR CASE      N2 =    3    VIBR. ANG. MOM. =    1",
      "",
      "    NUMBER OF EXP. DATA =    3      PARTIAL CHI SQ.    0.12500D+01",
      "",
      kStars1,
      kStars2,
  };
  // Calc.-Exp. is 0 - 0.5 = -0.5 and 12.345678 - 12 = 0.34568 to five decimals. The error of 100.0
  // overflows F4.1 into stars, and the unpaired level shows only its energy and error.
  const std::vector<std::string> table = {
      "     EXP.(n  L)    Calc.Energy      Exp.Energy   Calc.-Exp.",
      "       (  1  1)        0.0000        0.50( 0.5)    -0.50000",
      "       (  3  1)       12.3457       12.00(****)     0.34568",
      "       (  5  1)      UNPAIRED       20.00( 1.0)    UNPAIRED",
  };
  const std::vector<std::string> levels = {
      kStars1,
      kStars2,
      "        0.00000000D+00  (  1  1)",
      "        0.12345678D+02  (  3  1)",
  };
  const std::vector<std::string> vectors = {
      kStars1,
      kStars2,
      "        0.00000000D+00  (  1  1)",
      "",
      "        0.60000000D+00       |  3  1 >",
      "       -0.80000000D+00       |  1  1 >",
      "",
      "        0.12345678D+02  (  3  1)",
      "",
      "        0.80000000D+00       |  3  1 >",
      "        0.60000000D+00       |  1  1 >",
      "",
  };
  const std::vector<std::string> tail = {kStars1, kStars2, "", ""};
  struct Case {
    const char* fact;
    int level;
    std::vector<std::string> lines;
  };
  // Each print level adds one section to those of the level below.
  const Case cases[] = {
      {"below 0: case line, data line and star blocks only", -1, head + tail},
      {"0: and the experimental table", 0, head + table + tail},
      {"1: and the calculated levels", 1, head + table + levels + tail},
      {"2: and the levels again with their eigenvectors", 2, head + table + levels + vectors + tail},
      {"3: and the trace line first", 3,
       std::vector<std::string>{"SUBROUTINE DSDT"} + head + table + levels + vectors + tail},
  };
  for (const Case& c : cases) {
    SmallBlock b;
    EXPECT_EQ(lines_of(b.report(false, c.level)), c.lines) << c.fact;
  }
}

TEST(Dsdtu3, BentCaseAndBlocksWithoutLevels) {
  SmallBlock b;
  const std::vector<std::string> bent = lines_of(b.report(true, 0));
  ASSERT_GE(bent.size(), 7u);
  // The bent case changes the word in the heading and labels the table's quantum numbers v K
  // instead of n L.
  EXPECT_EQ(bent[0], "    BENT CASE      N2 =    3    VIBR. ANG. MOM. =    1");
  EXPECT_EQ(bent[6], "     EXP.(v  K)    Calc.Energy      Exp.Energy   Calc.-Exp.");

  // ndat = 0: zero data and a zero partial chi-square, no table, the star
  // blocks still there.
  const std::vector<std::string> empty = lines_of(b.report(false, 1, false));
  const std::vector<std::string> want = {
      "    LINEAR CASE      N2 =    3    VIBR. ANG. MOM. =    1",
      "",
      "    NUMBER OF EXP. DATA =    0      PARTIAL CHI SQ.    0.00000D+00",
      "",
      kStars1,
      kStars2,
      kStars1,
      kStars2,
      "        0.00000000D+00  (  1  1)",
      "        0.12345678D+02  (  3  1)",
      kStars1,
      kStars2,
      "",
      "",
  };
  EXPECT_EQ(empty, want);
}

}  // namespace
}  // namespace u3
