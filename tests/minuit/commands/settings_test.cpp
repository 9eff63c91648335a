// What the SET commands change, seen in the printout of whole runs.
#include <gtest/gtest.h>

#include <regex>

#include "driver_harness.hpp"

namespace minuit {
namespace {

using testing::run_stream;

// A is free; B is limited to [−10, 10], so its error passes through the limit transformation. The
// blank record ends the definitions.
const std::string kHeader =
    "settings\n"
    " 1 'A'  0.0  0.5\n"
    " 2 'B'  0.0  0.5  -10 10\n"
    "\n";

// chi-square with errors 0.5 on A and 2 on B.
double chi2(std::span<const double> x) { return (x[0] - 1) * (x[0] - 1) / 0.25 + (x[1] - 3) * (x[1] - 3) / 4.0; }

// The error column of parameter k (named name) in the last table printed.
double last_error(const std::string& out, int k) {
  // Only A and B are named here, so k must be 1 or 2.
  const std::string name = k == 1 ? "A" : "B";
  // The pattern is a row that begins with k and the name, then the value, capturing the next
  // field, which is the error.
  const std::regex row("\\n +" + std::to_string(k) + " +" + name + " +\\S+ +(\\S+)");
  double err = -1;
  // Every match overwrites err, so the last table printed wins; −1 is left when no row matches.
  for (auto it = std::sregex_iterator(out.begin(), out.end(), row); it != std::sregex_iterator(); ++it)
    err = std::stod((*it)[1]);
  return err;
}

// Each error is sqrt(UP·σ²): A has σ² = 0.25, giving 0.5 at UP = 1 and 1.0 at UP = 4. B's limit
// makes its error only near 2, hence the wider tolerance.
TEST(Settings, ErrordefScalesTheErrorsBySquareRoot) {
  const auto one = run_stream(kHeader + "MIGRAD\nEXIT\n", chi2);
  const auto four = run_stream(kHeader + "SET ERR 4\nMIGRAD\nEXIT\n", chi2);
  const auto later = run_stream(kHeader + "MIGRAD\nSET ERR 4\nSHOW PAR\nEXIT\n", chi2);
  EXPECT_NEAR(last_error(one.output, 1), 0.5, 1e-3) << "UP = 1: one-sigma error of A";
  EXPECT_NEAR(last_error(one.output, 2), 2.0, 5e-2) << "UP = 1: one-sigma error of B (limited)";
  EXPECT_NEAR(last_error(four.output, 1), 1.0, 2e-3) << "UP = 4: twice the error";
  EXPECT_NEAR(last_error(later.output, 1), 1.0, 2e-3) << "SET ERR rescales an existing matrix at once";
  EXPECT_TRUE(four.printed("ERR DEF=  4.00")) << "the table says UP when it is not 1";
}

// At print level −1 the echo, the convergence text and the matrix vanish. SHOW output, the data
// block heading, the first-call message, the final IFLAG 3 call and the termination line stay.
TEST(Settings, PrintLevelMinusOneKeepsOnlyWhatMustBePrinted) {
  const auto run = run_stream(kHeader + "SET PRINT -1\nMIGRAD\nHESSE\nSHOW FCN\nEXIT\n", chi2);
  EXPECT_FALSE(run.printed("**    1 **SET PRINT")) << "SET PRINT -1 is not echoed";
  EXPECT_FALSE(run.printed("MIGRAD MINIMIZATION HAS CONVERGED"));
  EXPECT_FALSE(run.printed("EXTERNAL ERROR MATRIX"));
  EXPECT_FALSE(run.printed("CALL TO USER FUNCTION WITH IFLAG = 3"));
  EXPECT_TRUE(run.printed("FROM HESSE")) << "SHOW output is always printed";
  EXPECT_TRUE(run.printed("MINUIT DATA BLOCK NO.   1"));
  EXPECT_TRUE(run.printed(" MINUIT: FIRST CALL TO USER FUNCTION, WITH IFLAG=1"));
  EXPECT_EQ(run.count(3), 1) << "the final call itself is still made";
  EXPECT_EQ(run.last_line(), " ..........MINUIT TERMINATED BY MINUIT COMMAND: EXIT");
}

// Each level from −1 to 3 must print strictly more than the one below it, because previous holds
// the length of the last run.
TEST(Settings, PrintLevelsGrowTheOutput) {
  std::size_t previous = 0;
  for (int level = -1; level <= 3; ++level) {
    const auto run = run_stream(kHeader + "SET PRINT " + std::to_string(level) + "\nMIGRAD\nHESSE\nEXIT\n", chi2);
    EXPECT_GT(run.output.size(), previous) << "print level " << level;
    previous = run.output.size();
  }
  const auto three = run_stream(kHeader + "SET PRINT 3\nMIGRAD\nEXIT\n", chi2);
  EXPECT_TRUE(three.printed("STATUS=PROGRESS")) << "level 3 prints every MIGRAD iteration";
  EXPECT_TRUE(three.printed(" EIGENVALUES OF SECOND-DERIVATIVE MATRIX:"));
  EXPECT_TRUE(three.printed("   START COVARIANCE MATRIX CALCULATION."));
}

// A starts at 20, outside its limits [−10, 10]. With warnings off, setting the limits and then the
// value gives two suppressed warnings, which SET WARNINGS then lists with their origin.
TEST(Settings, SuppressedWarningsAreKeptAndShownLater) {
  const auto run = run_stream(
      "warnings\n 1 'A'  20.0  0.5  -10 10\n\nSET NOWARNINGS\nSET LIMITS 1 -1 1\nSET PARAMETER 1 5\nSET WARNINGS\nEXIT\n",
      chi2);
  EXPECT_TRUE(run.printed("    2 MINUIT WARNING MESSAGES WERE SUPPRESSED.\n  CALLS  ORIGIN         MESSAGE\n"));
  EXPECT_TRUE(run.printed("SET LIM       VARIABLE   1 BROUGHT BACK INSIDE LIMITS."));
}

// Strategy 7 is clamped to 2, with one line saying so. EPS 1e-12 is accepted, while 0.5 is refused
// and leaves no trace in the printout.
TEST(Settings, StrategyAndEpsmachine) {
  const auto run = run_stream(kHeader + "SET STRATEGY 7\nSHOW STRATEGY\nSET EPS 1e-12\nSET EPS 0.5\nEXIT\n", chi2);
  EXPECT_TRUE(run.printed(" STRATEGY          7 IS OUT OF RANGE 0 TO 2.  STRATEGY 2 IS USED.")) << "said in one line";
  EXPECT_TRUE(run.printed(" NOW USING STRATEGY 2: MAKE SURE MINIMUM TRUE, ERRORS CORRECT")) << "clamped to 2";
  EXPECT_TRUE(run.printed(" FLOATING-POINT NUMBERS ASSUMED ACCURATE TO   0.100E-11"));
  EXPECT_FALSE(run.printed("ACCURATE TO   0.500E+00")) << "values from 0.1 up are refused";
}

// A negative UP falls back to 1.0. The page length is held between 10 and 1000 lines. Tabs
// separate words just as blanks do.
TEST(Settings, ValuesOutOfRangeAreSaidOrBounded) {
  const auto run = run_stream(kHeader + "SET ERR 4\nSET ERR -2\nSHOW ERR\nSET LINES 20000000\nSHOW LINES\n"
                                        "SET LINES 3\nSHOW LINES\nSET\tERR\t9\nSHOW ERR\nEXIT\n",
                              chi2);
  EXPECT_TRUE(run.printed(" ERRORDEF  -2.0000     IS NOT POSITIVE.  THE DEFAULT, 1.0, IS USED.\n"));
  EXPECT_TRUE(run.printed(" ERRORS CORRESPOND TO FUNCTION CHANGE OF   1.0000    \n"));
  EXPECT_TRUE(run.printed("          PAGE LENGTH IS SET TO1000 LINES\n")) << "a plot's page is bounded";
  EXPECT_TRUE(run.printed("          PAGE LENGTH IS SET TO  10 LINES\n"));
  EXPECT_TRUE(run.printed(" ERRORS CORRESPOND TO FUNCTION CHANGE OF   9.0000    \n")) << "tabs separate words";
}

// The minimum of A is at 1, outside [−0.5, 0.5], so the first MIGRAD ends at the limit. SET LIMITS
// with only the parameter number removes the limits, and the second MIGRAD reaches 1.
TEST(Settings, LimitsSetAndRemovedAgain) {
  const auto run = run_stream(kHeader + "SET LIMITS 1 -0.5 0.5\nMIGRAD\nSET LIMITS 1\nMIGRAD\nEXIT\n", chi2);
  EXPECT_TRUE(run.printed(" PARAMETER   1 LIMITS SET TO     -0.50000        0.50000    "));
  EXPECT_TRUE(run.printed("** at limit **")) << "the first MIGRAD stops A at its new limit";
  EXPECT_TRUE(run.printed(" LIMITS REMOVED FROM PARAMETER     1"));
  EXPECT_NEAR(run.calls.back().x[0], 1.0, 1e-3) << "free again, A reaches 1";
}

}  // namespace
}  // namespace minuit
