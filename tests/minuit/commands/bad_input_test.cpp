// Bad input never crashes or hangs: each refusal says what is wrong and the
// run goes on or ends with its termination line.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "driver_harness.hpp"

namespace minuit {
namespace {

using testing::parabola;
using testing::run_stream;

// The header defines three variable parameters, each starting at 0 with step 0.5, and ends with
// the blank record that closes the definitions. Tests append their commands after it.
const std::string kHeader =
    "title\n"
    " 1 'A'  0.0  0.5\n"
    " 2 'B'  0.0  0.5\n"
    " 3 'C'  0.0  0.5\n"
    "\n";

// Each case has fatal definitions. The run ends with BadDefinitions, prints its own reason and the
// general error line, and never calls FCN.
TEST(BadDefinitions, AreFatalWithTheirReason) {
  struct Case {
    const char* fact;
    std::string definitions;
    const char* reason;   // printed
    std::string problem;  // reported to the calling program, after "standard input, line "
  };
  std::string fifty_one;
  for (int k = 1; k <= 51; ++k) fifty_one += std::to_string(k) + " 'P' 1.0 0.1\n";
  const Case cases[] = {
      {"a command where the blank record is missing", " 1 'A' 0 1\nMIGRAD\n", " ERROR IN PARAMETER DEFINITION",
       "3: number (columns 1-10) \"MIGRAD\" is not a number; a blank record is expected after the parameter "
       "definitions"},
      {"a word after the limits", " 1 'A' 0 1 -1 1 zero\n", " field 5 \"zero\" is not a number in:  1 'A' 0 1 -1 1 zero",
       "2: field 5 \"zero\" is not a number"},
      {"a word where the step belongs", " 1 'A' 0 zero\n", " step \"zero\" is not a number in:  1 'A' 0 zero",
       "2: step \"zero\" is not a number"},
      {"a name without apostrophes", " 1 A 0 1\n", " name \"A\" is not between apostrophes in:  1 A 0 1",
       "2: name \"A\" is not between apostrophes"},
      {"a name without its closing apostrophe", " 1 'A 0 1\n", " the name has no closing apostrophe in:",
       "2: the name has no closing apostrophe"},
      {"garbage in the fixed columns", "         1A             x.5       1.0\n",
       "value (columns 21-30) \"    x.5   \" is not a number", "2: value (columns 21-30) \"    x.5   \" is not a number"},
      {"parameter number above 100", "101 'A' 0 1\n", " MINUIT USER ERROR.  PARAMETER NUMBER IS        101",
       "2: parameter definition rejected"},
      {"equal limits", " 1 'A' 0 1 2.0 2.0\n", " UPPER AND LOWER LIMITS EQUAL.", "2: parameter definition rejected"},
      {"more than 50 variable parameters", fifty_one, " MINUIT USER ERROR.   TOO MANY VARIABLE PARAMETERS.",
       "52: parameter definition rejected"},
  };
  for (const Case& c : cases) {
    // The MIGRAD and EXIT after the definitions are never carried out, because the definitions
    // already end the run.
    const auto run = run_stream("title\n" + c.definitions + "\nMIGRAD\nEXIT\n", parabola);
    EXPECT_EQ(run.result.ending, Ending::BadDefinitions) << c.fact;
    EXPECT_EQ(run.result.problem, "standard input, line " + c.problem) << c.fact;
    EXPECT_TRUE(run.printed(c.reason)) << c.fact << "\n" << run.output;
    EXPECT_TRUE(run.printed(" ERROR IN PARAMETER DEFINITION\n")) << c.fact;
    EXPECT_EQ(run.last_line(), " ..........MINUIT TERMINATED : FATAL ERROR IN PARAMETER DEFINITIONS.") << c.fact;
    EXPECT_TRUE(run.calls.empty()) << c.fact << ": FCN is not called";
  }
}

TEST(BadDefinitions, ReversedLimitsAreSwappedWithAWarning) {
  // The limits 3.0 and -2.0 come in reversed order. After the swap, the interval [-2, 3] contains
  // the minimum at 1, which MIGRAD must still reach.
  const auto run = run_stream("title\n 1 'A' 0.5 0.1 3.0 -2.0\n\nMIGRAD\nEXIT\n",
                              [](std::span<const double> x) { return (x[0] - 1) * (x[0] - 1); });
  EXPECT_TRUE(run.printed(" MINUIT WARNING IN PARAM DEF\n ============== PARAMETER LIMITS WERE REVERSED."));
  EXPECT_EQ(run.result.ending, Ending::Exit);
  EXPECT_NEAR(run.calls.back().x[0], 1.0, 1e-3);
}

// Each bad command is followed by MIGRAD and EXIT. The refusal must be printed and the fit must
// still run.
TEST(BadCommands, AreReportedAndTheRunGoesOn) {
  struct Case {
    const char* fact;
    const char* command;
    const char* message;
  };
  const Case cases[] = {
      {"unknown command", "FROBNICATE 3", "           UNKNOWN COMMAND IGNORED:FROBNICATE "},
      {"no comment syntax", "# a note", "UNKNOWN COMMAND IGNORED:# A "},
      {"non-numeric argument", "MIGRAD 100 lots", " FORMAT ERROR IN NUMERIC FIELD: \"LOTS\"\n COMMAND CANNOT BE INTERPRETED"},
      {"FIX of an undefined parameter", "FIX 7", " PARAMETER   7 IS UNDEFINED. IGNORED."},
      {"FIX out of range", "FIX 1000", " PARAMETER1000 IS UNDEFINED. IGNORED."},
      {"FIX of a negative number", "FIX -3", " PARAMETER  -3 IS UNDEFINED. IGNORED."},
      {"FIX without arguments", "FIX", " FIX:  NO PARAMETERS REQUESTED"},
      {"RELEASE of a variable parameter", "RELEASE 2", " PARAMETER   2 ALREADY VARIABLE. IGNORED."},
      {"RESTORE with nothing fixed", "RESTORE", " CALL TO MNFREE IGNORED.  THERE ARE NO FIXED PARAMETERS"},
      {"RESTORE with a bad argument", "RESTORE 5", " IGNORED.  UNKNOWN ARGUMENT:   5"},
      {"SET PARAMETER of an undefined one", "SET PARAMETER 0 3", " UNDEFINED PARAMETER NUMBER.  IGNORED."},
      {"SET PARAMETER beyond 100", "SET PAR 500 3", " UNDEFINED PARAMETER NUMBER.  IGNORED."},
      {"SET LIMITS out of range", "SET LIMITS 200 1 2", "OUT OF RANGE.  LIMITS NOT CHANGED."},
      {"SET of a show-only item", "SET COR", " ABOVE COMMAND IS ILLEGAL.   IGNORED"},
      {"SHOW of an unknown item", "SHOW XYZ", " THE COMMAND:SHOW XYZ   IS UNKNOWN."},
      {"a blank command", "   ", "           BLANK COMMAND IGNORED."},
      {"CALL FCN with an absurd IFLAG", "CALL FCN 1e30", ""},
  };
  // The CALL FCN case expects no particular message, only that the run goes on.
  for (const Case& c : cases) {
    const auto run = run_stream(kHeader + c.command + "\nMIGRAD\nEXIT\n", parabola);
    EXPECT_TRUE(run.printed(c.message)) << c.fact << "\n" << run.output;
    EXPECT_EQ(run.result.ending, Ending::Exit) << c.fact;
    // A last FCN call near x[1] = -2 shows that MIGRAD ran to the parabola's minimum after the
    // refusal.
    EXPECT_NEAR(run.calls.back().x[1], -2.0, 1e-3) << c.fact << ": MIGRAD still ran";
  }
}

// After 101 unrecognised commands the block is abandoned and a new one begins, so the MIGRAD and
// EXIT that follow are read as part of its definitions.
TEST(BadCommands, MoreThanAHundredBadCommandsEndTheBlock) {
  std::string junk;
  for (int i = 0; i < 101; ++i) junk += "JUNK\n";
  const auto run = run_stream(kHeader + junk + "MIGRAD\nEXIT\n", parabola);
  EXPECT_TRUE(run.printed("MINUIT DATA BLOCK NO.   2")) << "a new block starts";
  EXPECT_EQ(run.count(3), 0) << "without the final call";
  EXPECT_EQ(run.result.ending, Ending::BadDefinitions) << "MIGRAD is then read as a parameter definition";
}

// FCN returns NaN or an infinity. MIGRAD must end reporting no convergence and a failed status,
// and the later commands must still lead to EXIT.
TEST(BadFunctions, NonFiniteValuesMakeMigradFailCleanly) {
  struct Case {
    const char* fact;
    testing::Function f;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"NaN everywhere", [nan](std::span<const double>) { return nan; }},
      {"+infinity everywhere", [inf](std::span<const double>) { return inf; }},
      {"-infinity everywhere", [inf](std::span<const double>) { return -inf; }},
      {"NaN except at the start",
       [nan](std::span<const double> x) { return x[0] == 0.0 && x[1] == 0.0 ? 1.0 : nan; }},
  };
  for (const Case& c : cases) {
    // HESSE, SIMPLEX, MINIMIZE and SHOW COV all follow the failed MIGRAD, so each of them meets
    // the same non-finite function.
    const auto run = run_stream(kHeader + "MIGRAD\nHESSE\nSIMPLEX\nMINIMIZE\nSHOW COV\nEXIT\n", c.f);
    EXPECT_TRUE(run.printed(" MIGRAD TERMINATED WITHOUT CONVERGENCE.")) << c.fact;
    EXPECT_TRUE(run.printed("STATUS=FAILED")) << c.fact;
    EXPECT_EQ(run.result.ending, Ending::Exit) << c.fact;
    // A cap of 3000 calls shows that the minimizers give up instead of looping.
    EXPECT_LT(run.calls.size(), 3000u) << c.fact << ": bounded number of calls";
  }
}

// Every prefix of a full run, from the empty input to the whole text, must still end with the
// termination line.
TEST(BadInput, InputEndingAnywhereEndsTheRun) {
  // The text covers settings, fits, fixing and releasing, limits, END, a second block with its
  // title and one parameter, CALL FCN and EXIT, so the cuts fall inside every kind of record.
  const std::string full = kHeader +
                           "SET PRINT 0\nMIGRAD 200 0.1\nFIX 1\nSET PAR 1 0.5\nRELEASE 1\nHESSE\nSET LIM 2 -5 5\n"
                           "SIMPLEX\nEND\nsecond\n 1 'A' 1 1\n\nCALL FCN 3\nEXIT\n";
  // cut runs up to full.size() inclusive, so the complete input is also one of the cases.
  for (std::size_t cut = 0; cut <= full.size(); ++cut) {
    const auto run = run_stream(full.substr(0, cut), parabola);
    EXPECT_EQ(run.last_line().rfind(" ..........MINUIT TERMINATED ", 0), 0u) << "cut at " << cut;
  }
}

TEST(BadInput, LongLinesTabsAndCarriageReturns) {
  // The input uses carriage-return line endings, a title longer than 80 columns, and a MIGRAD
  // argument placed after 100 blanks, at column 107.
  const std::string input =
      "title that is much longer than fifty characters and goes on and on and on beyond eighty columns\r\n"
      " 1 'A'  0.0  0.5\r\n"
      " 2 'B'  0.0  0.5\r\n"
      " 3 'C'  0.0  0.5\r\n"
      "\r\n"
      "MIGRAD" + std::string(100, ' ') + "1\r\n"
      "EXIT\r\n";
  const auto run = run_stream(input, parabola);
  EXPECT_EQ(run.result.ending, Ending::Exit);
  // Only the first 50 characters of the title are printed.
  EXPECT_TRUE(run.printed(" title that is much longer than fifty characters an\n"));
  EXPECT_FALSE(run.printed("CALL LIMIT")) << "the argument beyond column 80 is cut off";
}

TEST(BadInput, CommandsWithoutVariableParametersDoNothingHarmful) {
  // Parameter A has no step, so it is constant and no parameter is variable. Each command must
  // still return and let the run reach EXIT.
  const auto run = run_stream("title\n 1 'A' 2.0\n\nMIGRAD\nHESSE\nSIMPLEX\nMINIMIZE\nSHOW COV\nSHOW EIG\nFIX 1\nEXIT\n",
                              [](std::span<const double> x) { return x[0]; });
  EXPECT_EQ(run.result.ending, Ending::Exit);
  EXPECT_TRUE(run.printed(" PARAMETER   1 IS CONSTANT.   IGNORED."));
}

TEST(BadInput, EveryShowItemRuns) {
  // Every SHOW item is run twice: once before any fit and once after MIGRAD. Both runs must reach
  // EXIT.
  std::string shows;
  for (const char* item : {"FCN", "PAR", "LIM", "COV", "COR", "PRI", "NOG", "GRA", "ERR", "INP", "WID", "LIN", "NOW",
                           "WAR", "RAN", "TIT", "STR", "EIG", "PAG", "MIN", "EPS", "OUT", "BAT", "INT", "VER", "DEB",
                           "SHO", "SET"})
    shows += std::string("SHOW ") + item + "\n";
  const auto before = run_stream(kHeader + shows + "EXIT\n", parabola);
  const auto after = run_stream(kHeader + "MIGRAD\n" + shows + "EXIT\n", parabola);
  EXPECT_EQ(before.result.ending, Ending::Exit);
  EXPECT_EQ(after.result.ending, Ending::Exit);
  EXPECT_TRUE(after.printed(" THIS IS MINUIT VERSION:96.03"));
  EXPECT_TRUE(after.printed(" ERRORS CORRESPOND TO FUNCTION CHANGE OF   1.0000    "));
  // Before any fit there is no error matrix, so SHOW COV says so instead of printing one.
  EXPECT_TRUE(before.printed(" NO ERROR MATRIX")) << "SHOW COV before any matrix";
}

}  // namespace
}  // namespace minuit
