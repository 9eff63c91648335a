#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/run.hpp"
#include "fit/experimental_levels.hpp"
#include "tests/fit/fit_test_support.hpp"
#include "tests/support.hpp"

namespace u3 {
namespace {

class ExperimentalLevels : public testing_support::InTempDir {
 protected:
  // Reads "levels.dat" (written from text) as the fit does.
  void read(const std::string& text, bool bent, int lmax, int vmax, Printout print = testing_support::kQuiet) {
    write_file("levels.dat", text);
    rdxenru3(bent, "levels.dat", lmax, vmax, table, lxpoin, print);
  }
  std::vector<exp_level> table;
  std::vector<int> lxpoin;
};

// Levels as (a, b, energy, error) for compact comparisons.
struct Level {
  int a, b;
  double energy, error;
  bool operator==(const Level&) const = default;
};
std::vector<Level> levels_of(const std::vector<exp_level>& v) {
  std::vector<Level> out;
  for (const exp_level& e : v) out.push_back({e.first_label, e.second_label, e.energy, e.error});
  return out;
}
void PrintTo(const Level& l, std::ostream* os) { *os << "(" << l.a << "," << l.b << "," << l.energy << "," << l.error << ")"; }

TEST_F(ExperimentalLevels, FilteredSortedByLabelThenEnergyStably) {
  // Linear case, labels of one parity; equal energies within l = 1 keep file order.
  read("9\n"
       "300.0 1.0 2 2\n"
       "150.5 0.5 1 1\n"
       "700.0 1.0 9 1\n"   // dropped: first label above vmax
       "100.0 0.1 3 1\n"
       "150.5 0.0 5 1\n"   // same l and energy as the second record: stays after it
       "0.0 0.1 0 0\n"
       "50.0 0.2 4 4\n"    // dropped: second label above lmax
       "-20.0 0.3 -2 0\n"  // no lower bound on the first label
       "120.0 0.4 2 0\n",
       false, 2, 8);
  const std::vector<Level> want = {{-2, 0, -20.0, 0.3}, {0, 0, 0.0, 0.1},   {2, 0, 120.0, 0.4},
                                   {3, 1, 100.0, 0.1},  {1, 1, 150.5, 0.5}, {5, 1, 150.5, 0.0},
                                   {2, 2, 300.0, 1.0}};
  EXPECT_EQ(levels_of(table), want);
  EXPECT_EQ(lxpoin, (std::vector<int>{0, 3, 6, 7})) << "lxpoin[l] counts the kept levels below l";

  std::vector<exp_level> selected;
  for (int l = 0; l <= 2; ++l) {
    slctlu3(l, table, lxpoin, selected, testing_support::kQuiet);
    const std::vector<Level> of_l(want.begin() + lxpoin[l], want.begin() + lxpoin[l + 1]);
    EXPECT_EQ(levels_of(selected), of_l) << "the levels of l = " << l << " in table order";
  }
  slctlu3(3, table, lxpoin, selected, testing_support::kQuiet);
  EXPECT_TRUE(selected.empty()) << "nothing beyond lmax";
}

TEST_F(ExperimentalLevels, FreeFormRecords) {
  // A record over two lines; text after the fourth item skipped; D exponents;
  // lines after record M never read.
  read("3 levels follow\n"
       "1.5D2, 2E-1,\n 1, 1\n"
       "2 0.25 0 0 this note is skipped\n"
       "  3.0e1 , 1 , 2 , 0\n"
       "this line is not a level\n",
       false, 1, 5);
  EXPECT_EQ(levels_of(table), (std::vector<Level>{{0, 0, 2.0, 0.25}, {2, 0, 30.0, 1.0}, {1, 1, 150.0, 0.2}}));

  // An uncertainty of −0 is one of 0, and reads back without its sign.
  read("1\n5.0 -0.0 0 0\n", false, 0, 5);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].error, 0.0);
  EXPECT_FALSE(std::signbit(table[0].error));
}

TEST_F(ExperimentalLevels, EmptyTableAndNoCapacityLimit) {
  read("0\n", true, 3, 10);
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(lxpoin, std::vector<int>(5, 0)) << "M = 0: lxpoin is 0 throughout";
  std::vector<exp_level> selected(3);
  slctlu3(0, table, lxpoin, selected, testing_support::kQuiet);
  EXPECT_TRUE(selected.empty());

  // 600 kept levels and lmax = 299: more than the old 200 and 199.
  std::string text = "600\n";
  for (int i = 0; i < 600; ++i) text += std::to_string(1000 - i) + ".0 1.0 " + std::to_string(i % 7) + " " +
                                        std::to_string(i % 300) + "\n";
  read(text, true, 299, 10);
  ASSERT_EQ(table.size(), 600u);
  EXPECT_EQ(lxpoin.back(), 600);
  slctlu3(299, table, lxpoin, selected, testing_support::kQuiet);
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_LT(selected[0].energy, selected[1].energy);
}

TEST_F(ExperimentalLevels, ChangesTakeEffectAtTheNextRead) {
  read("1\n10.0 1.0 0 0\n", false, 0, 4);
  read("2\n12.0 1.0 0 0\n11.0 1.0 2 0\n", false, 0, 4);
  EXPECT_EQ(levels_of(table), (std::vector<Level>{{2, 0, 11.0, 1.0}, {0, 0, 12.0, 1.0}}));
}

TEST_F(ExperimentalLevels, LinearParityStop) {
  struct Case {
    const char* fact;
    std::string record;
    bool bent;
    std::string stdout_line;  // empty: no stop
  };
  const Case cases[] = {
      {"n and l of different parity stop the linear case", "10.0 1.0 3 2", false, "ERROR: LINEAR CASE WITH n =  3  l =  2\n"},
      {"even for a level the filter would drop", "10.0 1.0 7 4", false, "ERROR: LINEAR CASE WITH n =  7  l =  4\n"},
      {"remainders take the sign of the dividend: -1 and 1 differ", "10.0 1.0 -1 1", false,
       "ERROR: LINEAR CASE WITH n =  -1  l =  1\n"},
      {"no parity test in the bent case", "10.0 1.0 3 2", true, ""},
      {"a negative first label of the right parity passes", "10.0 1.0 -2 0", false, ""},
  };
  for (const Case& c : cases) {
    std::string stop_message;
    const std::string out = testing_support::printed_at(0, [&](Printout print) {
      try {
        read("2\n0.0 1.0 0 0\n" + c.record + "\n", c.bent, 2, 5, print);
      } catch (const Stop& s) {
        stop_message = s.message();
      }
    });
    EXPECT_EQ(out, c.stdout_line) << c.fact;
    EXPECT_EQ(stop_message, c.stdout_line.empty() ? "" : "ERROR READING EXPERIMENTAL ENERGIES") << c.fact;
  }
}

TEST_F(ExperimentalLevels, InputErrorsNameFileLineItemAndRecord) {
  struct Case {
    const char* fact;
    std::string text;  // nullptr-like empty text with write = false: no file
    bool write;
    std::vector<std::string> message_parts;
  };
  const Case cases[] = {
      {"a missing file", "", false, {"file 'levels.dat'", "cannot be opened"}},
      {"an empty file", "", true, {"file 'levels.dat'", "the number of levels M"}},
      {"a negative count", "-1\n", true, {"line 1", "the number of levels M: -1 is negative"}},
      {"a non-numeric energy", "3\n1.0 0.1 0 0\nabc 0.1 0 0\n", true,
       {"line 3", "energy", "'abc'", "level record 2 of 3"}},
      {"a non-numeric error", "1\n1.0 x 0 0\n", true, {"line 2", "error", "'x'", "level record 1 of 1"}},
      {"a NaN energy", "1\nnan 0.1 0 0\n", true, {"line 2", "energy", "'nan'"}},
      {"a label beyond 32 bits", "1\n1.0 0.1 4294967296 0\n", true, {"line 2", "first label", "32-bit"}},
      {"a label written as a real", "1\n1.0 0.1 0 2.0\n", true, {"line 2", "second label", "not an integer"}},
      {"a file that ends before M records", "3\n1.0 0.1 0 0\n2.0 0.1 2 0\n", true,
       {"file 'levels.dat'", "ends before energy", "after line 3", "level record 3 of 3"}},
      {"a record cut short", "1\n1.0 0.1 0\n", true, {"ends before second label", "level record 1 of 1"}},
      {"a negative second label", "2\n1.0 0.1 0 0\n2.0 0.1 2 -2\n", true,
       {"line 3", "second label: -2 is negative", "level record 2 of 2"}},
      {"a negative error", "3\n1.0 0.1 0 0\n2.0 -0.5 2 0\n3.0 0.1 4 0\n", true,
       {"file 'levels.dat', line 3", "error: -0.5 is negative", "level record 2 of 3"}},
      {"a negative error of a level the filter drops", "1\n2.0\n-1e-300 2 7\n", true,
       {"line 3", "error: -1e-300 is negative", "level record 1 of 1"}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("levels.dat");
    if (c.write) write_file("levels.dat", c.text);
    testing_support::expect_input_error(
        [&] { rdxenru3(true, "levels.dat", 3, 10, table, lxpoin, testing_support::kQuiet); }, c.message_parts, c.fact);
  }
}

TEST_F(ExperimentalLevels, ListingsAtPrintLevel3) {
  write_file("levels.dat", "3\n5.5 0.5 2 1\n1.0 0.25 0 0\n2.5 0 1 1\n");
  using testing_support::printed_at;
  EXPECT_EQ(printed_at(3, [&](Printout print) { rdxenru3(true, "levels.dat", 2, 9, table, lxpoin, print); }),
            "SUBROUTINE READENERG\n"
            "\n"
            "EXPERIMENTAL ENERGIES\n"
            "\n"
            "VIBRATIONAL ANGULAR MOMENTUM 0\n"
            "LXPOIN 1 0\n"
            "0 0 1.0 0.25\n"
            "VIBRATIONAL ANGULAR MOMENTUM 1\n"
            "LXPOIN 3 1\n"
            "1 1 2.5 0.0\n"
            "2 1 5.5 0.5\n"
            "VIBRATIONAL ANGULAR MOMENTUM 2\n"
            "LXPOIN 3 3\n"
            "\n");
  std::vector<exp_level> selected;
  EXPECT_EQ(printed_at(3, [&](Printout print) { slctlu3(1, table, lxpoin, selected, print); }),
            "SUBROUTINE SELECT VL\n"
            "\n"
            "EXPERIMENTAL ENERGIES FOR L = 1\n"
            "\n"
            "NDAT 2\n"
            "1 1 2.5 0.0\n"
            "2 1 5.5 0.5\n"
            "\n");
  EXPECT_EQ(printed_at(2,
                       [&](Printout print) {
                         rdxenru3(true, "levels.dat", 2, 9, table, lxpoin, print);
                         slctlu3(1, table, lxpoin, selected, print);
                       }),
            "")
      << "nothing below print level 3";
}

}  // namespace
}  // namespace u3
