// What users read after each command of the command language: one row per
// behaviour, each a stream run through the driver and the texts its printout
// must (and must not) hold.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "driver_harness.hpp"

namespace minuit {
namespace {

using testing::run_stream;

// Seven correlated parameters, so that the correlation rows continue on
// further lines at a narrow page.
double chain(std::span<const double> x) {
  // The squared terms pull each x[i] towards i; only the first seven external values are read.
  double f = 0;
  for (int i = 0; i < 7; ++i) f += (x[i] - i) * (x[i] - i);
  // The 0.3 coupling between neighbours gives every pair of adjacent parameters an off-diagonal
  // term, so MIGRAD finds a full correlation matrix with seven rows to print.
  for (int i = 0; i + 1 < 7; ++i) f += 0.3 * x[i] * x[i + 1];
  return f;
}

// A bowl in four parameters, its axes tilted.
double bowl(std::span<const double> x) { return testing::parabola(x) + (x[3] - 0.5) * (x[3] - 0.5) + 0.5 * x[0] * x[3]; }

// Four parameters starting at v.
std::string four(const char* v) {
  // Builds a title line, then one definition per parameter with a number, a quoted name, the start
  // value v and a step of 0.5; for example four("1.0") gives the line " 2 'B'  1.0  0.5" for k =
  // 2.
  std::string s = "four\n";
  // "ABCD"[k - 1] is a single char that is appended to the std::string built so far, so k = 3
  // yields the name 'C'.
  for (int k = 1; k <= 4; ++k) s += " " + std::to_string(k) + " '" + "ABCD"[k - 1] + "'  " + v + "  0.5\n";
  // The blank line closes the definitions; callers append their commands after it.
  return s + "\n";
}
// Most rows start all four parameters at 1.0; rows that need negative starts call four("-1.0")
// instead.
const std::string kFour = four("1.0");

// Same layout as four, with names P1 to P7 all starting at 0.0, and with the commands already
// appended after the blank line.
std::string seven(const std::string& commands) {
  std::string s = "seven\n";
  for (int k = 1; k <= 7; ++k) s += " " + std::to_string(k) + " 'P" + std::to_string(k) + "'  0.0  0.5\n";
  return s + "\n" + commands;
}

// The next search starts one character after each hit rather than after its end, so overlapping
// hits count: "aa" occurs twice in "aaa".
int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// One behaviour of the command language: an input stream and the checks its printout must pass.
struct Row {
  // Printed with every failure so that the failing row can be told apart.
  const char* fact;
  // The whole input: title, definitions, blank line and commands.
  std::string stream;
  // Substrings searched in the whole output, so a text holding '\n' may span lines.
  std::vector<std::string> present = {};
  // Compared with occurrences(), so a count of 0 forbids the text anywhere.
  std::vector<std::pair<std::string, int>> counted = {};  // text, times it is printed
  // Empty disables the check; otherwise it is applied to each line on its own.
  std::string forbidden = {};                             // a pattern no line may match
  // Only the correlation row switches to chain.
  testing::Function f = bowl;
  // An empty pattern skips the check; otherwise the number of lines where regex_search succeeds
  // must equal the count.
  std::pair<std::string, int> matching = {};              // a pattern, lines that match it
};

// Each row is checked with EXPECT macros, so one failing row does not hide the others.
TEST(CommandLanguage, PrintsWhatTheReferenceShows) {
  // A correlation row that continues starts with these nineteen blanks; the correlation row
  // demands a continuation line holding only its diagonal 1.000, and its forbidden pattern rejects
  // any continuation line with a number after 1.000.
  const std::string blanks19(19, ' ');
  const Row rows[] = {
      {"SET LIMITS with one limit given: the other is 0", kFour + "SET LIM 1 700\nSHOW LIM\nEXIT\n",
       {" PARAMETER   1 LIMITS SET TO       0.0000         700.00    \n",
        "   1      A         1.0000       0.50000        0.0000        700.00    \n"},
       {{"NO LIMITS SPECIFIED", 0}}},
      {"SET LIMITS 0 with one limit: every variable parameter", four("-1.0") + "SET LIM 0 -1000\nSHOW LIM\nEXIT\n",
       {"   4      D        -1.0000       0.50000       -1000.0        0.0000    \n"},
       {{" LIMITS SET TO      -1000.0         0.0000    \n", 4}}},
      {"SET LIMITS with no limits removes them", four("-1.0") + "SET LIM 0 -1000\nSET LIM 2\nSHOW LIM\nEXIT\n",
       {" LIMITS REMOVED FROM PARAMETER     2\n", "   2      B        -1.0000       0.50000    \n"}, {}},
      {"FIX keeps the status word", kFour + "MIGRAD\nMINOS\nFIX 3\nSHOW FCN\nEXIT\n",
       {" FROM FIX       STATUS=SUCCESSFUL"}, {}},
      {"RESTORE with nothing fixed keeps the status word", kFour + "MIGRAD\nRESTORE\nSHOW FCN\nEXIT\n",
       {" FROM REStore   STATUS=CONVERGED"}, {}},
      {"RELEASE keeps the status word", kFour + "MIGRAD\nFIX 2\nRELEASE 2\nSHOW FCN\nEXIT\n",
       {" FROM RELease   STATUS=CONVERGED"}, {}},
      {"correlation rows continue up to their diagonal", seven("SET WIDTH 50\nMIGRAD\nSHOW COR\nEXIT\n"),
       {"\n" + blanks19 + " 1.000\n"}, {}, "^ {19}.*1\\.000[ -][0-9.]", chain},
      {"HELP lists one command per line", kFour + "HELP\nEXIT\n",
       {"\n MINOs [maxcalls] [parno ...]\n", "\n SHOw xxx\n", "\n TOPofpage\n", "\n CALl fcn <iflag>\n",
        "\n JUMp [step]\n"},
       {{"SHOw        TOPofpage", 0}}, "^ +$"},
      {"a definition on its lower limit warns once", "limits\n 1 'A' 0.0 0.1 0.0 10.0\n\nEXIT\n",
       {" ============== STARTING VALUE IS AT LIMIT."},
       {{"IS AT ITS LOWER ALLOWED LIMIT.", 1}, {"BROUGHT BACK INSIDE LIMITS.", 0}}},
      {"a definition outside its limits warns once", "limits\n 1 'A' 20.0 0.1 0.0 10.0\n\nEXIT\n",
       {" ============== STARTING VALUE OUTSIDE LIMITS."},
       {{"BROUGHT BACK INSIDE LIMITS.", 1}, {"IS AT ITS UPPER ALLOWED LIMIT.", 0}}},
      {"the heading comes once for limited definitions without warnings",
       "limits\n 1 'A' 1.0 0.1 0.0 10.0\n 2 'B' 1.0 0.1 0.0 10.0\n 3 'C' 1.0 0.1\n\nEXIT\n", {},
       {{" PARAMETER DEFINITIONS:", 1}}},
      {"the heading comes again after a warning",
       "limits\n 1 'A' 1.0 0.1 10.0 0.0\n 2 'B' 1.0 0.1 0.0 10.0\n 3 'C' 1.0 0.1\n\nEXIT\n", {},
       {{" PARAMETER DEFINITIONS:", 2}}},
      {"the nested MIGRAD of MINOS is silent at print level 1", kFour + "MIGRAD\nMINOS 3 4\nEXIT\n", {},
       {{" CALL LIMIT EXCEEDED IN MIGRAD.", 0}, {" MIGRAD TERMINATED WITHOUT CONVERGENCE.", 0}}},
      {"the nested MIGRAD of MINOS speaks at print level 2",
       kFour + "MIGRAD\nSET PRINT 2\nMINOS 3 4\nEXIT\n",
       {" CALL LIMIT EXCEEDED IN MIGRAD.\n MIGRAD TERMINATED WITHOUT CONVERGENCE.\n"}, {}},
      {"SHOW SET lists the 25 items", kFour + "SHOW SET\nEXIT\n",
       {"\n VERsion     \n"}, {{"NODebug", 0}, {"DEBug", 0}, {"SHOw", 0}}},
      {"an unknown SET item lists the 25 items", kFour + "SET XYZ\nEXIT\n", {"\n VERsion     \n"},
       {{"NODebug", 0}}},
      {"SHOW DEBUG lists the seven debug options and their states",
       kFour + "SET DEBUG 3\nSET DEBUG 5\nSET NODEBUG 5\nSHOW DEBUG\nEXIT\n",
       {" DEBUG OPTION  0 IS OFF: ", " DEBUG OPTION  3 IS ON : ", " DEBUG OPTION  5 IS OFF: ",
        " DEBUG OPTION  6 IS OFF: "},
       {{" DEBUG OPTION ", 7}}},
      {"MNCONTOUR names itself with the 8-character origin word", kFour + "MNCONTOUR 1 2\nEXIT\n",
       {" FUNCTION MUST BE MINIMIZED BEFORE CALLING MNContou\n"}, {}},
      {"RELEASE with nothing fixed says so once", kFour + "RELEASE 9\nEXIT\n",
       {" CALL TO MNFREE IGNORED.  THERE ARE NO FIXED PARAMETERS\n\n"}, {{"IS UNDEFINED", 0}}},
      {"RELEASE of a parameter that is not fixed", kFour + "FIX 1\nRELEASE 9\nEXIT\n",
       {" PARAMETER   9 NOT FIXED.  CANNOT BE RELEASED.\n"}, {{"IS UNDEFINED", 0}, {"NO FIXED PARAMETERS", 0}}},
      {"RESTORE 1 releases the last parameter fixed", kFour + "FIX 1\nFIX 3\nRESTORE 1\nFIX 1\nFIX 3\nEXIT\n",
       {"PARAMETER   3, C          RESTORED TO VARIABLE.", " PARAMETER   1 ALREADY FIXED. IGNORED."},
       {{"RESTORED TO VARIABLE.", 1}, {" PARAMETER   3 ALREADY FIXED.", 0}}},
      {"SET COVARIANCE reads a matrix for the variable parameters, whatever its n",
       kFour + "SET COVARIANCE 2\n 1 0 4 0 0 1 0 0 0 1\nSHOW PAR\nEXIT\n",
       {"   2      B         1.0000        2.0000       0.50000"}, {{"MATRIX IGNORED", 0}, {"UNKNOWN COMMAND", 0}}},
      {"a sign after the digits starts an exponent", "fedit\n 1 'A' 2.5-1 5+0\n\nSET ERR 1.5+1\nSHOW ERR\nSHOW PAR\nEXIT\n",
       {" ERRORS CORRESPOND TO FUNCTION CHANGE OF   15.000    \n", "   1      A        0.25000        5.0000    \n"},
       {{"FORMAT ERROR", 0}}},
      {"a definition ignores words before its numbers and numbers after the fourth",
       "words\n 1 'A' about 2.0 0.5\n 2 'B' 1.0 0.5 -5 5 9\n\nSHOW LIM\nEXIT\n",
       {"   1      A         2.0000       0.50000    \n",
        "   2      B         1.0000       0.50000       -5.0000        5.0000    \n"}, {}},
      {"refused settings warn at print level -1", kFour + "SET PRINT -1\nSET ERR -2\nSET STR 7\nSET OUT 9\nEXIT\n",
       {" MINUIT WARNING IN SET ERR\n ============== ERRORDEF  -2.0000     IS NOT POSITIVE.",
        " MINUIT WARNING IN SET STR\n ============== STRATEGY          7 IS OUT OF RANGE",
        " MINUIT WARNING IN SET OUT\n ============== OUTPUT UNIT   9 NOT AVAILABLE."}, {}},
      {"refused settings are kept under SET NOWARNINGS",
       kFour + "SET NOWARNINGS\nSET ERR -2\nSET STR 7\nSET OUT 9\nSET WARNINGS\nEXIT\n",
       {"    3 MINUIT WARNING MESSAGES WERE SUPPRESSED.\n"}, {{" MINUIT WARNING IN SET", 0}}},
      {"CONTOUR with a grid of 120: 114 columns, 120 rows", kFour + "MIGRAD\nCONTOUR 1 2 2 120\nEXIT\n", {}, {}, {},
       bowl, {"^ (?=.{0,11}[0-9]).{12} .{114}$", 120}},
  };
  // Every row gets a fresh driver run, so no settings carry over between rows.
  for (const Row& r : rows) {
    const testing::Run run = run_stream(r.stream, r.f);
    // Every stream ends in EXIT; any other ending means the stream was read differently from what
    // the row intends.
    EXPECT_EQ(run.result.ending, Ending::Exit) << r.fact;
    // The full output is appended so that a mismatch can be read in the test log.
    for (const std::string& p : r.present) EXPECT_TRUE(run.printed(p)) << r.fact << ": " << p << "\n" << run.output;
    for (const auto& [text, times] : r.counted)
      EXPECT_EQ(occurrences(run.output, text), times) << r.fact << ": " << text << "\n" << run.output;
    // For the CONTOUR row, the lookahead needs a digit in the first 12 characters after the
    // leading blank; these are followed by a blank and exactly 114 characters, so only lines of
    // 128 characters match, and 120 of them are expected.
    if (!r.matching.first.empty()) {
      const std::regex pattern(r.matching.first);
      // getline drops the '\n', so '$' in a pattern anchors at the end of the line's text.
      std::istringstream lines(run.output);
      int n = 0;
      // The bool from regex_search adds 0 or 1.
      for (std::string line; std::getline(lines, line);) n += std::regex_search(line, pattern);
      EXPECT_EQ(n, r.matching.second) << r.fact << "\n" << run.output;
    }
    // With the HELP row's "^ +$", a line of blanks only fails, while an empty line passes because
    // '+' needs at least one blank.
    if (!r.forbidden.empty()) {
      const std::regex pattern(r.forbidden);
      std::istringstream lines(run.output);
      for (std::string line; std::getline(lines, line);)
        EXPECT_FALSE(std::regex_search(line, pattern)) << r.fact << ": " << line;
    }
  }
}

}  // namespace
}  // namespace minuit
