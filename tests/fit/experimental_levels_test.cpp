/*
 * Tests the reading of the experimental levels file and the per-l selection from it. The fixture
 * writes "levels.dat" into a temporary directory and calls rdxenru3, which fills a shared table of
 * kept levels sorted by l, then by energy, and the offsets lxpoin. slctlu3 then copies one l's
 * slice out of that table. The warnings go to the error stream once per kind, tracked in a
 * LevelsWarned that lasts across reads. The tests cover filtering, free-form parsing, re-reading,
 * the linear parity stop, input errors, warnings and the print-level listings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/run.hpp"
#include "fit/experimental_levels.hpp"
#include "tests/fit/fit_test_support.hpp"
#include "tests/fit/report_lines.hpp"
#include "tests/support.hpp"

namespace u3 {
namespace {

// Each test gets a fresh fixture, so table, lxpoin and warned start empty. Within a test they are
// reused as outputs by every read, just as one run reuses them over many evaluations.
class ExperimentalLevels : public testing_support::InTempDir {
 protected:
  // Reads "levels.dat" (written from text) as the fit does, for blocks of n2
  // quanta and the warnings of the run so far; returns what it warns.
  std::string read(const std::string& text, bool bent, int lmax, int vmax, Printout print = testing_support::kQuiet) {
    // The file is rewritten before every read because rdxenru3 reads it anew each time; a later
    // read sees only the newest text.
    write_file("levels.dat", text);
    // Only the error stream is returned, since that is where warnings go; standard output is
    // captured and discarded.
    return testing_support::capture([&] {
             rdxenru3(bent, "levels.dat", n2, lmax, vmax, table, lxpoin, warned, print);
           }).err;
  }
  // The block size N used for reachability warnings; tests that need labels to fall outside a
  // block lower it before reading.
  int n2 = 400;
  // Carries the already-warned flags between reads, so a second read of a faulty file stays
  // silent; tests that want each case's warnings reset it to LevelsWarned{}.
  LevelsWarned warned;
  std::vector<exp_level> table;
  // Has lmax + 2 entries: lxpoin[l] is the first table index of l and the last entry is the total
  // kept, e.g. {0, 3, 6, 7} for 3, 3 and 1 levels at l = 0, 1, 2.
  std::vector<int> lxpoin;
};

// Levels as (a, b, energy, error) for compact comparisons.
struct Level {
  int a, b;
  double energy, error;
  // The defaulted equality compares all four fields exactly, so the vector comparisons below also
  // check energies and errors bit for bit.
  bool operator==(const Level&) const = default;
};
std::vector<Level> levels_of(const std::vector<exp_level>& v) {
  std::vector<Level> out;
  for (const exp_level& e : v) out.push_back({e.first_label, e.second_label, e.energy, e.error});
  return out;
}
// Lets gtest print a Level readably in failure messages instead of as raw bytes.
void PrintTo(const Level& l, std::ostream* os) { *os << "(" << l.a << "," << l.b << "," << l.energy << "," << l.error << ")"; }

// Nine records in, seven kept: n = 9 exceeds vmax 8 and l = 4 exceeds lmax 2. The sort is by l,
// then energy, and the two 150.5 records at l = 1 keep their file order, so the sort must be
// stable.
TEST_F(ExperimentalLevels, FilteredSortedByLabelThenEnergyStably) {
  // Linear case, labels of one parity; equal energies within l = 1 keep file order.
  const std::string warnings = read("9\n"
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
  // The level with n = −2 passes the filter because there is no lower bound on the first label,
  // yet no state of N = 400, l = 0 carries it. It is kept and warned about rather than dropped.
  EXPECT_EQ(warnings,
            "WARNING: file 'levels.dat', LINE 9, LEVEL RECORD 8 OF 9: NO STATE OF THE BLOCK N = 400 L = 0 CARRIES "
            "THE LABELS n = -2 l = 0; THE LEVEL STAYS UNPAIRED\n")
      << "kept, and warned about";

  std::vector<exp_level> selected;
  // Each call replaces the contents of selected with the slice lxpoin[l] … lxpoin[l + 1] of the
  // table, in table order.
  for (int l = 0; l <= 2; ++l) {
    slctlu3(l, table, lxpoin, selected, testing_support::kQuiet);
    const std::vector<Level> of_l(want.begin() + lxpoin[l], want.begin() + lxpoin[l + 1]);
    EXPECT_EQ(levels_of(selected), of_l) << "the levels of l = " << l << " in table order";
  }
  // An l beyond lmax selects nothing and leaves selected empty, even though selected held the l =
  // 2 level before.
  slctlu3(3, table, lxpoin, selected, testing_support::kQuiet);
  EXPECT_TRUE(selected.empty()) << "nothing beyond lmax";
}

// A record may span lines and separate items by commas. D exponents are read like E, so "1.5D2" is
// 150 and "2E-1" is 0.2. The l = 0 levels sort first, at 2.0 and 30.0.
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
  // The stored error must be +0.0, not −0.0, so that printing it never shows a sign.
  EXPECT_FALSE(std::signbit(table[0].error));
}

TEST_F(ExperimentalLevels, EmptyTableAndNoCapacityLimit) {
  // With M = 0 and lmax = 3, lxpoin still has lmax + 2 = 5 entries, all zero.
  read("0\n", true, 3, 10);
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(lxpoin, std::vector<int>(5, 0)) << "M = 0: lxpoin is 0 throughout";
  // Pre-filled with three elements to show that slctlu3 clears what was there.
  std::vector<exp_level> selected(3);
  slctlu3(0, table, lxpoin, selected, testing_support::kQuiet);
  EXPECT_TRUE(selected.empty());

  // 600 kept levels and lmax = 299: more than the old 200 and 199.
  std::string text = "600\n";
  // The second label is i % 300, so l = 299 gets i = 299 and i = 599, with energies 701 and 401.
  // Sorting by energy must swap them, which the EXPECT_LT checks. The bent case is used so that no
  // parity rule applies.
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
  // The second read replaces the table instead of adding to it; within l = 0 the 11.0 level sorts
  // before 12.0.
  read("2\n12.0 1.0 0 0\n11.0 1.0 2 0\n", false, 0, 4);
  EXPECT_EQ(levels_of(table), (std::vector<Level>{{2, 0, 11.0, 1.0}, {0, 0, 12.0, 1.0}}));
}

// In the linear case n and l must share parity. A mismatch prints an ERROR line on standard output
// and throws Stop, and this check comes before the vmax and lmax filter.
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
    // printed_at runs the body at print level 0 and returns what reached standard output, so the
    // ERROR line is seen even at that level.
    const std::string out = testing_support::printed_at(0, [&](Printout print) {
      try {
        read("2\n0.0 1.0 0 0\n" + c.record + "\n", c.bent, 2, 5, print);
      } catch (const Stop& s) {
        stop_message = s.message();
      }
    });
    EXPECT_EQ(out, c.stdout_line) << c.fact;
    // A Stop is expected exactly when an ERROR line was printed, and it always carries the same
    // message.
    EXPECT_EQ(stop_message, c.stdout_line.empty() ? "" : "ERROR READING EXPERIMENTAL ENERGIES") << c.fact;
  }
}

// Each case must raise an input error whose message contains every listed part: file, line, item
// and record number where they apply.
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
    // The file is removed first so the "missing file" case really finds none; the other cases
    // write their text afresh.
    std::filesystem::remove("levels.dat");
    if (c.write) write_file("levels.dat", c.text);
    // The bent case is used so that no parity stop can occur before the error under test.
    testing_support::expect_input_error(
        [&] { rdxenru3(true, "levels.dat", 40, 3, 10, table, lxpoin, warned, testing_support::kQuiet); },
        c.message_parts, c.fact);
  }
}

// The records a fit would use without a word although no state can match
// them, or two of them one state, and records the count leaves out: each
// kind warned about on the error stream.
TEST_F(ExperimentalLevels, WarningsOfLabelsAndRecords) {
  // Message pieces shared by the expected warnings; each case concatenates them into the exact
  // text the error stream must receive.
  const std::string file = "WARNING: file 'levels.dat'";
  const std::string no_state = ": NO STATE OF THE BLOCK N = 6 L = ";
  const std::string unpaired = "; THE LEVEL STAYS UNPAIRED\n";
  const std::string one_state = "; BOTH LEVELS ARE PAIRED WITH ONE STATE\n";
  struct Case {
    const char* fact;
    bool bent;
    std::string text;
    std::string warnings;  // exactly what the error stream receives
  };
  // N = 6, lmax = 3, vmax = 8: in the linear case n_max is 6 for l = 0 and 2,
  // 5 for l = 1 and 3; in the bent case v runs 0 … 3 for K = 0, 0 … 2 for
  // K = 1 and 2, 0 … 1 for K = 3.
  const Case cases[] = {
      {"the highest and lowest n of each block", false, "5\n1 1 6 0\n1 1 0 0\n1 1 5 1\n1 1 1 1\n1 1 3 3\n", ""},
      {"n above n_max", false, "2\n1 1 0 0\n2 1 7 1\n",
       file + ", LINE 3, LEVEL RECORD 2 OF 2" + no_state + "1 CARRIES THE LABELS n = 7 l = 1" + unpaired},
      {"n above N", false, "1\n1 1 8 2\n",
       file + ", LINE 2, LEVEL RECORD 1 OF 1" + no_state + "2 CARRIES THE LABELS n = 8 l = 2" + unpaired},
      {"n below l", false, "1\n1 1 1 3\n",
       file + ", LINE 2, LEVEL RECORD 1 OF 1" + no_state + "3 CARRIES THE LABELS n = 1 l = 3" + unpaired},
      {"a negative n; the first such record only", false, "2\n1 1 -2 0\n1 1 8 2\n",
       file + ", LINE 2, LEVEL RECORD 1 OF 2" + no_state + "0 CARRIES THE LABELS n = -2 l = 0" + unpaired},
      {"levels the filter drops are not looked at", false, "3\n1 1 9 1\n1 1 4 4\n1 1 4 4\n", ""},
      {"v = dim - 1 of each block", true, "5\n1 1 3 0\n1 1 2 1\n1 1 2 2\n1 1 1 3\n1 1 0 3\n", ""},
      {"v = dim", true, "1\n1 1 2 3\n",
       file + ", LINE 2, LEVEL RECORD 1 OF 1" + no_state + "3 CARRIES THE LABELS v = 2 K = 3" + unpaired},
      {"a negative v", true, "1\n1 1 -1 0\n",
       file + ", LINE 2, LEVEL RECORD 1 OF 1" + no_state + "0 CARRIES THE LABELS v = -1 K = 0" + unpaired},
      {"the same labels twice", false, "3\n1 1 2 0\n2 1 0 0\n3 1 2 0\n",
       file + ", LINE 4, LEVEL RECORD 3 OF 3: THE LABELS n = 2 l = 0 ARE ALSO THOSE OF LEVEL RECORD 1" + one_state},
      {"the pair whose later record comes first", true, "5\n1 1 0 1\n1 1 1 2\n1 1 1 2\n1 1 0 1\n1 1 1 2\n",
       file + ", LINE 4, LEVEL RECORD 3 OF 5: THE LABELS v = 1 K = 2 ARE ALSO THOSE OF LEVEL RECORD 2" + one_state},
      {"one v in two blocks is no repeat", true, "2\n1 1 1 0\n1 1 1 1\n", ""},
      {"records after the count, blank lines passed over", false, "1\n1 1 0 0\n\n2 1 2 0\n3 1\n 4 0\n",
       file + " HOLDS LEVEL RECORDS BEYOND ITS COUNT M = 1 (2 MORE); ONLY THE FIRST 1 ARE READ\n"},
      {"counted up to a line that is not a level", false, "1\n1 1 0 0\n2 1 2 0\nend of the levels\n3 1 4 0\n",
       file + " HOLDS LEVEL RECORDS BEYOND ITS COUNT M = 1 (1 MORE); ONLY THE FIRST 1 ARE READ\n"},
      {"a note after the levels", false, "1\n1 1 0 0\nmeasured in 1998\n2 1 2 0\n", ""},
      {"a record cut short after the levels", false, "1\n1 1 0 0\n2 1 2\n", ""},
      {"all three, unreachable first", false, "3\n1 1 2 0\n1 1 2 0\n1 1 1 3\n1 1 0 0\n",
       file + ", LINE 4, LEVEL RECORD 3 OF 3" + no_state + "3 CARRIES THE LABELS n = 1 l = 3" + unpaired + file +
           ", LINE 3, LEVEL RECORD 2 OF 3: THE LABELS n = 2 l = 0 ARE ALSO THOSE OF LEVEL RECORD 1" + one_state +
           file + " HOLDS LEVEL RECORDS BEYOND ITS COUNT M = 3 (1 MORE); ONLY THE FIRST 3 ARE READ\n"},
  };
  // A small N = 6 so that labels just past a block's range are easy to write.
  n2 = 6;
  for (const Case& c : cases) {
    // Reset before each case so that its warnings are not suppressed by an earlier case of this
    // test.
    warned = LevelsWarned{};
    EXPECT_EQ(read(c.text, c.bent, 3, 8), c.warnings) << c.fact;
  }

  // Records beyond the count without end: counted up to the bound. (Above
  // lmax, so that they warn of nothing else.)
  const std::string bound = std::to_string(kCountedExtraRecords);
  // One counted record, then 3 × kCountedExtraRecords extra lines. Counting stops at the bound, so
  // the message says "OR MORE" with the bound as the number.
  std::string endless = "1\n0 0 0 0\n";
  for (int i = 0; i < 3 * kCountedExtraRecords; ++i) endless += "1 1 0 5\n";
  warned = LevelsWarned{};
  EXPECT_EQ(read(endless, false, 3, 8),
            file + " HOLDS LEVEL RECORDS BEYOND ITS COUNT M = 1 (" + bound + " OR MORE); ONLY THE FIRST 1 ARE READ\n");
  // Extra records are only counted, never stored as levels.
  EXPECT_EQ(table.size(), 1u) << "the records after the count are not levels";
}

// The file is read at every evaluation: each kind of warning comes once in
// a run, whichever record brings it.
TEST_F(ExperimentalLevels, EachWarningOncePerRun) {
  n2 = 4;
  // With N = 4, n = 6 has no state in l = 0, the two (0, 0) records repeat labels, and one record
  // follows M = 3. That gives one warning of each kind, three lines in all.
  const std::string faulty = "3\n1 1 6 0\n1 1 0 0\n1 1 0 0\n1 1 2 0\n";
  const std::vector<std::string> first = testing_support::lines_of(read(faulty, false, 2, 8));
  ASSERT_EQ(first.size(), 3u);
  EXPECT_TRUE(warned.unreachable_labels && warned.duplicate_labels && warned.extra_records);
  EXPECT_EQ(read(faulty, false, 2, 8), "") << "the same file again";
  // Different faulty records, repeated labels and extra records, are still silent because each
  // kind has already been warned in this run.
  EXPECT_EQ(read("2\n1 1 1 1\n1 1 1 1\n1 1 1 1\n1 1 8 0\n", false, 2, 8), "") << "other faulty records";
  ASSERT_EQ(table.size(), 2u) << "read as ever";
}

TEST_F(ExperimentalLevels, ListingsAtPrintLevel3) {
  write_file("levels.dat", "3\n5.5 0.5 2 1\n1.0 0.25 0 0\n2.5 0 1 1\n");
  using testing_support::printed_at;
  // The listing gives, for each l, the lxpoin entries for its end and then its start, from lxpoin
  // = {0, 1, 3, 3}, then its levels in sorted order. The l = 1 levels appear as 2.5 before 5.5.
  EXPECT_EQ(printed_at(3, [&](Printout print) { rdxenru3(true, "levels.dat", 40, 2, 9, table, lxpoin, warned, print); }),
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
  // At print level 2 neither routine prints anything; both listings need level 3.
  EXPECT_EQ(printed_at(2,
                       [&](Printout print) {
                         rdxenru3(true, "levels.dat", 40, 2, 9, table, lxpoin, warned, print);
                         slctlu3(1, table, lxpoin, selected, print);
                       }),
            "")
      << "nothing below print level 3";
}

}  // namespace
}  // namespace u3
