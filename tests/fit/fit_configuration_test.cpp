/*
 * Checks how read_fit_configuration reads the three groups &inp0, &inp1 and &inp2 from a file
 * written into a fresh working directory. One test varies the layout and expects identical values.
 * Another varies the value forms of dtfl, iprint and results. A third checks that each malformed
 * input raises an input error naming the file, the line and the item at fault. The last covers a
 * file that does not exist.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/run.hpp"
#include "fit/fit_configuration.hpp"
#include "tests/fit/fit_test_support.hpp"
#include "tests/support.hpp"

namespace u3 {
namespace {

// SetUp from InTempDir moves each test into its own emptied temporary directory, so the bare file
// name written and read here resolves there and no test sees another's file.
class FitConfigurationFile : public testing_support::InTempDir {
 protected:
  // Reads "minuit_u3_fit.inp" written from text.
  static FitConfiguration read_text(const std::string& text) {
    // The file is rewritten on every call, so each case in a loop reads only its own text.
    write_file("minuit_u3_fit.inp", text);
    return read_fit_configuration("minuit_u3_fit.inp");
  }
};

// Every layout must decode to bent=T, dtfl='levels.dat', n2=10, lmax=3, vmax=8, eminl=F, iprint=2;
// SCOPED_TRACE names the layout of a failing case.
TEST_F(FitConfigurationFile, GroupsInAnyLayoutGiveTheSameValues) {
  struct Case {
    const char* fact;
    const char* text;
  };
  // In the last case bent=F then bent=T ends true and n2=1 then n2=10 ends 10, so a later
  // duplicate overrides; groups may also share one line with no line ends at all.
  const Case cases[] = {
      {"one group per line, commas",
       "&inp0 bent=T, dtfl='levels.dat' /\n&inp1 n2=10, lmax=3, vmax=8, eminl=F /\n&inp2 iprint=2 /\n"},
      {"names in either case, items in any order, blanks as separators",
       "&INP0 DTFL='levels.dat' Bent=t /\n&Inp1 EMINL=f vmax=8 LMax=3 n2=10 /\n&inp2 IPRINT=2/\n"},
      {"items over several lines, blanks around '=', .true./.false., double quotes",
       "&inp0\n  bent = .TRUE.,\n  dtfl = \"levels.dat\"\n/\n&inp1\n n2 =\n 10\n lmax = 3 ,\n vmax = +8\n eminl = .false.\n/\n"
       "&inp2\n iprint = 2\n/\n"},
      {"text before the groups, a foreign group, comments, CRLF, text after &inp2",
       "fit of the bending levels\r\n&other x=1 /\r\n&inp0 bent=T, ! the bent case\r\n dtfl='levels.dat' /\r\n"
       "notes between groups\r\n&inp1 n2=10, lmax=3, vmax=8, eminl=F /\r\n&inp2 iprint=2 / anything & more\r\n"},
      {"a repeated item keeps its last value",
       "&inp0 bent=F, dtfl='x' bent=T dtfl='levels.dat'/ &inp1 n2=1 n2=10 lmax=3 vmax=8 eminl=F/ &inp2 iprint=2/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fact);
    const FitConfiguration f = read_text(c.text);
    EXPECT_TRUE(f.bent);
    EXPECT_EQ(f.dtfl, "levels.dat");
    EXPECT_EQ(f.n2, 10);
    EXPECT_EQ(f.lmax, 3);
    EXPECT_EQ(f.vmax, 8);
    EXPECT_FALSE(f.eminl);
    EXPECT_TRUE(f.has_iprint);
    EXPECT_EQ(f.iprint, 2);
  }
}

// Each case splices its items into &inp0 and &inp2 around a fixed &inp1 with vmax=-1 and eminl=T.
TEST_F(FitConfigurationFile, ValueForms) {
  struct Case {
    const char* fact;
    const char* inp0_items;
    const char* inp2_items;
    std::string dtfl;
    bool has_iprint;
    int iprint;
    // Cases that give no results item rely on this default, so a file without it reads results as
    // empty.
    std::string results = "";
  };
  // Trailing blanks are trimmed but leading ones kept, so ' lev.dat   ' reads as " lev.dat". When
  // iprint is omitted, has_iprint is false and iprint reads 0.
  const Case cases[] = {
      {"dtfl is kept whole", "dtfl='abcdefghijklmnopqrstuvwxyz0123456789'", "iprint=0",
       "abcdefghijklmnopqrstuvwxyz0123456789", true, 0},
      {"dtfl loses its trailing blanks, not its leading ones", "dtfl=' lev.dat   '", "iprint=-1", " lev.dat", true, -1},
      {"a doubled quote in dtfl is one quote", "dtfl='it''s.dat'", "iprint=5", "it's.dat", true, 5},
      {"iprint may be omitted", "dtfl='a'", "", "a", false, 0},
      {"results is kept whole, less its trailing blanks", "dtfl='a'",
       "results = 'runs/a-results-file-name-beyond-thirty-characters.json  '", "a", false, 0,
       "runs/a-results-file-name-beyond-thirty-characters.json"},
  };
  for (const Case& c : cases) {
    const FitConfiguration f = read_text(std::string("&inp0 bent=F ") + c.inp0_items +
                                         " /\n&inp1 n2=4 lmax=0 vmax=-1 eminl=T /\n&inp2 " + c.inp2_items + " /\n");
    EXPECT_EQ(f.dtfl, c.dtfl) << c.fact;
    EXPECT_EQ(f.has_iprint, c.has_iprint) << c.fact;
    EXPECT_EQ(f.iprint, c.iprint) << c.fact;
    EXPECT_EQ(f.results, c.results) << c.fact;
    // n2 and lmax reject negatives in the error test, but vmax=-1 is accepted.
    EXPECT_EQ(f.vmax, -1) << "vmax has no lower bound";
    EXPECT_TRUE(f.eminl);
  }
}

TEST_F(FitConfigurationFile, InputErrorsNameFileLineAndItem) {
  const std::string inp0 = "&inp0 bent=T, dtfl='levels.dat' /\n";
  const std::string inp1 = "&inp1 n2=10, lmax=3, vmax=8, eminl=F /\n";
  const std::string inp2 = "&inp2 iprint=2 /\n";
  struct Case {
    const char* fact;
    std::string text;
    std::vector<std::string> message_parts;
  };
  // A missing item is reported at the line where its group opens, while a bad item is reported at
  // its own line. 99999999999 exceeds 2^31−1. A missing group is reported after the line where the
  // previous group ended, and an unclosed group at the line where the next group begins.
  const Case cases[] = {
      {"a missing group", inp0 + inp2, {"minuit_u3_fit.inp", "group &inp1 is missing", "after line 1"}},
      {"an empty file", "", {"minuit_u3_fit.inp", "group &inp0 is missing"}},
      {"groups out of order", inp1 + inp0 + inp2, {"line 1", "group &inp1 is out of order"}},
      {"a missing item of &inp1", inp0 + "&inp1 n2=10, lmax=3,\n eminl=F /\n" + inp2,
       {"line 2", "&inp1 lacks the item vmax"}},
      {"a missing item of &inp0", "&inp0 bent=T /\n" + inp1 + inp2, {"line 1", "&inp0 lacks the item dtfl"}},
      {"an item of another group", inp0 + "&inp1 n2=10, lmax=3, vmax=8,\n iprint=1, eminl=F /\n" + inp2,
       {"line 3", "iprint: not an item of group &inp1", "belongs to &inp2"}},
      {"an unknown item", inp0 + inp1 + "&inp2 iprint=2 verbose=1 /\n", {"line 3", "verbose: not an item of group &inp2"}},
      {"a logical that is not T or F", "&inp0 bent=3, dtfl='x' /\n" + inp1 + inp2,
       {"line 1", "bent: '3' is not a logical"}},
      {"a quoted logical", "&inp0 bent='T', dtfl='x' /\n" + inp1 + inp2, {"line 1", "bent:", "not a logical"}},
      {"a real for an integer", inp0 + "&inp1 n2=1.5, lmax=3, vmax=8, eminl=F /\n" + inp2,
       {"line 2", "n2: '1.5' is not an integer"}},
      {"an integer beyond 32 bits", inp0 + "&inp1 n2=10, lmax=3, vmax=99999999999, eminl=F /\n" + inp2,
       {"line 2", "vmax:", "outside the 32-bit integer range"}},
      {"a quoted integer", inp0 + inp1 + "&inp2 iprint='2' /\n", {"line 3", "iprint: an integer is expected"}},
      {"an unquoted results file", inp0 + inp1 + "&inp2 results=fit.json /\n", {"line 3", "results: the file name must be quoted"}},
      {"a negative N", inp0 + "&inp1 n2=-2, lmax=0, vmax=8, eminl=F /\n" + inp2, {"line 2", "n2: '-2' is negative"}},
      {"a negative lmax", inp0 + "&inp1 n2=2,\nlmax=-1, vmax=8, eminl=F /\n" + inp2,
       {"line 3", "lmax: '-1' is negative"}},
      {"an unquoted file name", "&inp0 bent=T, dtfl=levels.dat /\n" + inp1 + inp2, {"line 1", "dtfl:", "quoted"}},
      {"a file name without its closing quote", "&inp0 bent=T, dtfl='levels.dat /\n" + inp1 + inp2,
       {"line 1", "dtfl: text without its closing '"}},
      {"an item without a value", inp0 + "&inp1 n2=, lmax=3, vmax=8, eminl=F /\n" + inp2, {"line 2", "n2: no value given"}},
      {"an item whose value a comment hides at the end of a text without a final line end", "&inp0 bent=F dtfl=! x",
       {"line 1", "dtfl: no value given"}},
      {"an item without '='", inp0 + "&inp1 n2 10, lmax=3, vmax=8, eminl=F /\n" + inp2, {"line 2", "n2: '=' expected"}},
      {"a group without its closing slash at the end", inp0 + inp1 + "&inp2 iprint=2\n",
       {"line 3", "group &inp2 has no closing '/'"}},
      {"a group without its closing slash before the next", "&inp0 bent=T, dtfl='x'\n" + inp1 + inp2,
       {"line 2", "group &inp0 (opened on line 1) has no closing '/'"}},
      {"something that is not an item name", "&inp0 bent=T, 7dtfl='x' /\n" + inp1 + inp2,
       {"line 1", "'7' where an item name of group &inp0 is expected"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> parts = c.message_parts;
    // Every message must also name the file, so this part is appended to each case rather than
    // repeated in the table.
    parts.push_back("file 'minuit_u3_fit.inp'");
    testing_support::expect_input_error([&] { read_text(c.text); }, parts, c.fact);
  }
}

TEST_F(FitConfigurationFile, MissingFileIsAnInputError) {
  // The call without an argument reads minuit_u3_fit.inp, which the fresh directory lacks, so
  // opening it fails.
  testing_support::expect_input_error([] { read_fit_configuration(); }, "file 'minuit_u3_fit.inp': cannot be opened",
                                      "a missing file");
}

}  // namespace
}  // namespace u3
