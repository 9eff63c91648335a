// The FCN call pattern and the endings of a run, from whole command streams.
#include <gtest/gtest.h>

#include <cmath>

#include "driver_harness.hpp"

namespace minuit {
namespace {

using testing::parabola;
using testing::run_stream;

// Three variable parameters start at 0 with step 0.5, and the blank line ends the definitions;
// with parabola the minimum lies at (1, -2, 3).
const std::string kHeader =
    "A three-parameter parabola\n"
    " 1 'A'  0.0  0.5\n"
    " 2 'B'  0.0  0.5\n"
    " 3 'C'  0.0  0.5\n"
    "\n";

TEST(FcnProtocol, IflagOneThenFourThenOrdinaryCallsThenThree) {
  const auto run = run_stream(kHeader + "MIGRAD\nEXIT\n", parabola);
  const std::vector<int> flags = run.iflags();
  // ASSERT ends the test before flags[1] is read on a list that is too short.
  ASSERT_GE(flags.size(), 4u);
  EXPECT_EQ(flags[0], 1) << "first call after the definitions has IFLAG 1";
  EXPECT_EQ(flags[1], 4) << "then IFLAG 4 at the same values";
  // The harness records the first ten external values, so this compares those ten.
  EXPECT_EQ(run.calls[0].x, run.calls[1].x) << "same parameter values";
  EXPECT_EQ(flags.back(), 3) << "EXIT makes the final IFLAG 3 call";
  EXPECT_EQ(run.count(3), 1);
  EXPECT_EQ(run.count(1), 1);
  EXPECT_EQ(run.count(2), 0) << "no derivatives asked for without SET GRADIENT";
  // parabola has its minimum at a = 1 and b = -2.
  EXPECT_NEAR(run.calls.back().x[0], 1.0, 1e-3) << "the IFLAG 3 call is made at the minimum";
  EXPECT_NEAR(run.calls.back().x[1], -2.0, 1e-3);
  // All three parameters are variable, so npar is 3.
  EXPECT_EQ(run.calls.back().npar, 3);
  EXPECT_EQ(run.result.ending, Ending::Exit);
  // last_line strips trailing newlines, so the expected text has none.
  EXPECT_EQ(run.last_line(), " ..........MINUIT TERMINATED BY MINUIT COMMAND: EXIT");
}

TEST(FcnProtocol, UndefinedParametersAreZeroAndConstantsKeepTheirValue) {
  // Only parameter 1 is variable; 3 and 5 are constants, and 2 and 4 are never defined.
  const std::string input =
      "gaps and constants\n"
      " 1 'A'  0.5  0.5\n"
      " 3 'C'  7.25\n"       // no step: constant
      " 5 'E'  2.0  0.0\n"   // step 0: constant
      "\n"
      "MIGRAD\nRETURN\n";
  // The minimum of this function is at A = 2.
  const auto run = run_stream(input, [](std::span<const double> x) { return (x[0] - 2) * (x[0] - 2); });
  // The loop covers every call, including the IFLAG 1, 4 and 3 ones.
  for (const auto& c : run.calls) {
    EXPECT_EQ(c.x[1], 0.0) << "undefined parameter 2 is seen as 0";
    EXPECT_EQ(c.x[2], 7.25) << "constant parameter 3 never changes";
    EXPECT_EQ(c.x[3], 0.0) << "undefined parameter 4";
    EXPECT_EQ(c.x[4], 2.0) << "parameter 5 defined with step 0 is constant";
    EXPECT_EQ(c.npar, 1) << "npar counts the variable parameters only";
    // Indices 5 to 9 cover the rest of the ten recorded values, none of which is defined.
    for (int k = 5; k < 10; ++k) EXPECT_EQ(c.x[static_cast<std::size_t>(k)], 0.0);
  }
  EXPECT_EQ(run.result.ending, Ending::Return);
  EXPECT_EQ(run.last_line(), " ..........MINUIT TERMINATED AND RETURNS TO USER PROGRAM.");
}

TEST(FcnProtocol, FixedParametersStayPutAndReleasedOnesMoveAgain) {
  const auto run = run_stream(kHeader + "FIX 2\nMIGRAD\nRELEASE 2\nMIGRAD\nEXIT\n", parabola);
  // Between FIX and RELEASE every call sees B at its start value 0.
  std::size_t first_after_release = 0;
  // The loop starts at 2 because calls 0 and 1 are the IFLAG 1 and IFLAG 4 calls made after the
  // definitions, before FIX takes effect; their npar of 3 would end the loop at once.
  for (std::size_t i = 2; i < run.calls.size(); ++i) {
    // The first call with three variable parameters is taken as the first one after RELEASE.
    if (run.calls[i].npar == 3) {
      first_after_release = i;
      break;
    }
    EXPECT_EQ(run.calls[i].x[1], 0.0) << "fixed B at call " << i;
    EXPECT_EQ(run.calls[i].npar, 2) << "two variable parameters while B is fixed";
  }
  // first_after_release stays 0 if no call has npar 3, so this fails both when RELEASE never took
  // effect and when no call was made with B fixed.
  ASSERT_GT(first_after_release, 2u) << "calls with B released";
  EXPECT_NEAR(run.calls.back().x[1], -2.0, 1e-3) << "released B reaches its minimum";
  EXPECT_TRUE(run.printed("PARAMETER   2, B          RESTORED TO VARIABLE."));
}

TEST(FcnProtocol, FcnNeverSeesValuesOutsideTheLimits) {
  // A may range over -1 to 0.5 but starts at 5; B may range over -3 to 3.
  const std::string input =
      "limits\n"
      " 1 'A'  5.0  1.0  -1.0  0.5\n"   // starts outside: brought back inside
      " 2 'B'  0.0  0.5  -3.0  3.0\n"
      "\n"
      "MIGRAD\nHESSE\nEXIT\n";
  // The unconstrained minimum A = 2 lies above A's upper limit, so the constrained minimum is at
  // 0.5.
  const auto run = run_stream(input, [](std::span<const double> x) { return (x[0] - 2) * (x[0] - 2) + x[1] * x[1]; });
  // Near pi/2 the sine rounds to 1, so a limit itself may be reached, never passed.
  for (const auto& c : run.calls) {
    // The bounds are inclusive, as the comment above allows a limit itself to be reached.
    EXPECT_GE(c.x[0], -1.0);
    EXPECT_LE(c.x[0], 0.5);
    EXPECT_GE(c.x[1], -3.0);
    EXPECT_LE(c.x[1], 3.0);
  }
  // Strict: the first call sees A inside the range, not on the limit at 0.5.
  EXPECT_LT(run.calls[0].x[0], 0.5) << "a start outside the limits is brought strictly inside";
  EXPECT_NEAR(run.calls.back().x[0], 0.5, 1e-4) << "the minimum is at the upper limit";
  EXPECT_TRUE(run.printed(" ============== STARTING VALUE OUTSIDE LIMITS."));
  EXPECT_TRUE(run.printed("VARIABLE   1 BROUGHT BACK INSIDE LIMITS."));
  EXPECT_TRUE(run.printed("WARNING -   - ABOVE PARAMETER IS AT LIMIT."));
}

TEST(FcnProtocol, EachDataBlockStartsAfreshAfterEnd) {
  // The second block defines only B, so A and C are undefined there.
  const std::string input = kHeader +
                            "MIGRAD\nEND\n"
                            "second block: only B\n"
                            " 2 'B'  1.0  0.5\n"
                            "\n"
                            "MIGRAD\nSTOP\n";
  const auto run = run_stream(input, parabola);
  // Each IFLAG 1 call marks the start of a block.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < run.calls.size(); ++i)
    if (run.calls[i].iflag == 1) starts.push_back(i);
  ASSERT_EQ(starts.size(), 2u) << "IFLAG 1 at the start of each block";
  // The call just before the second block's IFLAG 1 must be the IFLAG 3 call made by END.
  EXPECT_EQ(run.calls[starts[1] - 1].iflag, 3) << "END made the IFLAG 3 call of the first block";
  EXPECT_EQ(run.calls[starts[1] + 1].iflag, 4);
  const auto& first = run.calls[starts[1]];
  EXPECT_EQ(first.x[0], 0.0) << "parameters of the first block are reset to 0";
  EXPECT_EQ(first.x[2], 0.0);
  EXPECT_EQ(first.x[1], 1.0);
  EXPECT_TRUE(run.printed("MINUIT DATA BLOCK NO.   2"));
  // A total of 2 means the count holds only this block's calls, not those of the first block.
  EXPECT_TRUE(run.printed("FROM PARAMETR  STATUS=RESET          2 CALLS        2 TOTAL"))
      << "the call counter restarts in the new block";
  // One IFLAG 3 call from END and one from STOP.
  EXPECT_EQ(run.count(3), 2);
  EXPECT_EQ(run.last_line(), " ..........MINUIT TERMINATED BY MINUIT COMMAND: STOP");
}

TEST(FcnProtocol, CallFcnThreeAtTheMinimumMakesExitSkipItsCall) {
  const auto run = run_stream(kHeader + "MIGRAD\nCALL FCN 3\nEXIT\n", parabola);
  // Nothing has moved since CALL FCN 3, so EXIT makes no call of its own.
  EXPECT_EQ(run.count(3), 1) << "no second IFLAG 3 call";
  EXPECT_EQ(run.iflags().back(), 3);
  EXPECT_FALSE(run.printed("CALL TO USER FUNCTION WITH IFLAG = 3"));
}

TEST(FcnProtocol, CallFcnThreeBeforeAChangeDoesNotSuppressTheFinalCall) {
  const auto run = run_stream(kHeader + "CALL FCN 3\nMIGRAD\nEXIT\n", parabola);
  // One IFLAG 3 call from CALL FCN 3 and one from EXIT, since MIGRAD moved the parameters in
  // between.
  EXPECT_EQ(run.count(3), 2) << "the minimum moved after CALL FCN 3";
}

TEST(FcnProtocol, NonZeroArgumentSuppressesTheFinalCall) {
  const auto run = run_stream(kHeader + "MIGRAD\nEXIT 1\n", parabola);
  // The nonzero argument of EXIT drops the IFLAG 3 call even after MIGRAD.
  EXPECT_EQ(run.count(3), 0);
  EXPECT_EQ(run.result.ending, Ending::Exit);
}

TEST(FcnProtocol, ThirdCallWhenTheFirstTwoValuesDiffer) {
  int n = 0;
  // n is captured by reference and rises with every call, so the IFLAG 1 and IFLAG 4 calls return
  // 1 and 2 at the same values.
  const auto run = run_stream(kHeader + "EXIT\n", [&](std::span<const double>) { return static_cast<double>(++n); });
  const std::vector<int> flags = run.iflags();
  ASSERT_GE(flags.size(), 3u);
  // Since the two values differ, a third call with IFLAG 4 follows.
  EXPECT_EQ((std::vector<int>{flags[0], flags[1], flags[2]}), (std::vector<int>{1, 4, 4}));
  EXPECT_TRUE(run.printed(" MINUIT WARNING: PROBABLE ERROR IN USER FUNCTION."));
}

// The parabola's own derivatives.
void good(std::span<const double> x, std::span<double> g) {
  // Derivatives of (a-1)^2, 4(b+2)^2 and (c-3)^2: 2(a-1), 8(b+2) and 2(c-3).
  g[0] = 2 * (x[0] - 1);
  g[1] = 8 * (x[1] + 2);
  g[2] = 2 * (x[2] - 3);
}

TEST(FcnProtocol, UserGradientIsAskedWithIflagTwoAndChecked) {
  const auto run = run_stream(kHeader + "SET GRADIENT\nMIGRAD\nEXIT\n", parabola, good);
  // More than 1 means at least one IFLAG 2 call besides the check.
  EXPECT_GT(run.count(2), 1) << "the check and every gradient of MIGRAD";
  EXPECT_TRUE(run.printed(" CHECK OF GRADIENT CALCULATION IN FCN"));
  EXPECT_FALSE(run.printed("BAD"));
  EXPECT_NEAR(run.calls.back().x[2], 3.0, 1e-3);

  // Constant derivatives of 1, wrong at every point, so the check rejects them.
  const auto wrong = [](std::span<const double>, std::span<double> g) { g[0] = g[1] = g[2] = 1.0; };
  const auto refused = run_stream(kHeader + "SET GRADIENT\nMIGRAD\nEXIT\n", parabola, wrong);
  EXPECT_TRUE(refused.printed("BAD"));
  EXPECT_TRUE(refused.printed(" MINUIT DOES NOT ACCEPT DERIVATIVE CALCULATIONS BY FCN"));
  EXPECT_EQ(refused.count(2), 1) << "refused: only the check asked for derivatives";
  EXPECT_NEAR(refused.calls.back().x[2], 3.0, 1e-3) << "MIGRAD still finds the minimum numerically";

  // SET GRADIENT 1 skips the check and uses the derivatives from good without testing them.
  const auto forced = run_stream(kHeader + "SET GRADIENT 1\nMIGRAD\nEXIT\n", parabola, good);
  EXPECT_FALSE(forced.printed(" CHECK OF GRADIENT CALCULATION IN FCN")) << "SET GRAD 1 forces acceptance";
  EXPECT_GT(forced.count(2), 0);
}

// A function may leave its derivatives undefined where it has none: the
// check shows NONE and refuses them; a forced MIGRAD takes numerical ones at
// such points and still finds the minimum.
TEST(FcnProtocol, UndefinedDerivativesAreReplacedByNumericalOnes) {
  // Leaves grad as the driver handed it, with no derivative set.
  const auto none = [](std::span<const double>, std::span<double>) {};
  // EXIT 1 ends the run without an IFLAG 3 call.
  const auto refused = run_stream(kHeader + "SET GRADIENT\nSHOW GRADIENT\nEXIT 1\n", parabola, none);
  EXPECT_TRUE(refused.printed("    NONE"));
  EXPECT_TRUE(refused.printed(" MINUIT DOES NOT ACCEPT DERIVATIVE CALCULATIONS BY FCN"));
  EXPECT_TRUE(refused.printed(" NOGRAD IS SET."));

  // Fills grad only while |a - 1| < 0.5; kHeader starts a at 0, where |0 - 1| = 1, so the first
  // derivatives are undefined.
  const auto near_minimum_only = [](std::span<const double> x, std::span<double> g) {
    if (std::fabs(x[0] - 1) < 0.5) good(x, g);
  };
  const auto run = run_stream(kHeader + "SET GRADIENT 1\nMIGRAD\nEXIT\n", parabola, near_minimum_only);
  EXPECT_TRUE(run.printed(" MIGRAD MINIMIZATION HAS CONVERGED."));
  EXPECT_GT(run.count(2), 0);
  EXPECT_NEAR(run.calls.back().x[0], 1.0, 1e-3);
  EXPECT_NEAR(run.calls.back().x[1], -2.0, 1e-3);
  EXPECT_NEAR(run.calls.back().x[2], 3.0, 1e-3);
}

TEST(FcnProtocol, GradientCheckRefinesWithShrinkingStepsOnly) {
  // The check's numerical derivatives are HESSE's refinement at strategy 2,
  // started from the function's own: two-sided differences whose step
  // shrinks by 5 per cycle until one changes by less than 5 %. Exact
  // derivatives agree with the first cycle: two calls per parameter.
  const auto exact = run_stream(kHeader + "SET GRADIENT\nEXIT 1\n", parabola, good);
  // The IFLAG 1, IFLAG 4 and IFLAG 2 calls, plus two differences for each of the three parameters;
  // EXIT 1 adds no IFLAG 3 call.
  ASSERT_EQ(exact.iflags().size(), 3u + 6u);
  EXPECT_EQ(exact.calls[2].iflag, 2) << "the function's derivatives first";
  EXPECT_FALSE(exact.printed("BAD"));
  // Derivatives 10 % off: the first cycle disagrees with them, the second
  // agrees with the first; four calls per parameter, 12 in all, and the
  // bound DG is then the small change between two differences.
  const auto off = [](std::span<const double> x, std::span<double> g) {
    // At the start (0, 0, 0), good gives -2, 16 and -6; this turns them into -2.1, 17.7 and -6.5.
    good(x, g);
    for (int k = 0; k < 3; ++k) g[static_cast<std::size_t>(k)] = 1.1 * g[static_cast<std::size_t>(k)] + 0.1;
  };
  const auto run = run_stream(kHeader + "SET GRADIENT\nEXIT 1\n", parabola, off);
  // Four calls for each of the three parameters, after the same three opening calls.
  ASSERT_EQ(run.iflags().size(), 3u + 12u);
  for (std::size_t k = 0; k < 3; ++k) {
    // The calls for parameter k start at index 3 + 4k: for k = 1 they are calls 7 and 8 at plus
    // and minus d1, then call 9 at d1 / 5.
    const double d1 = run.calls[3 + 4 * k].x[k];
    EXPECT_EQ(run.calls[4 + 4 * k].x[k], -d1) << "parameter " << k + 1 << ": two-sided, around 0";
    EXPECT_NEAR(run.calls[5 + 4 * k].x[k], d1 / 5, 1e-15) << "parameter " << k + 1 << ": the step divided by 5";
  }
  EXPECT_TRUE(run.printed("BAD"));
}

TEST(FcnProtocol, SetParameterWhileFixedTakesEffectOnRelease) {
  const auto run = run_stream(kHeader + "FIX 1\nSET PARAMETER 1 5.5\nCALL FCN 4\nRELEASE 1\nCALL FCN 4\nEXIT 1\n",
                              parabola);
  ASSERT_GE(run.calls.size(), 4u);
  // With EXIT 1 making no final call, the last two calls are the two CALL FCN 4, and this one
  // comes before RELEASE.
  EXPECT_EQ(run.calls[run.calls.size() - 2].x[0], 5.5) << "the new value is the current external value";
  EXPECT_EQ(run.calls.back().x[0], 5.5) << "and stays after RELEASE";
}

TEST(FcnProtocol, RedefiningAFixedParameterKeepsItFixed) {
  // A is redefined with a step of 0.5, which would make it variable if it were not fixed.
  const auto run = run_stream(kHeader + "FIX 1\nPARAMETERS\n 1 'A' 5.0 0.5\n\nMIGRAD\nEXIT\n", parabola);
  EXPECT_TRUE(run.printed(" MINUIT WARNING IN PARAM DEF\n ============== REDEFINING A FIXED PARAMETER."));
  EXPECT_EQ(run.calls.back().x[0], 5.0) << "the new value, still fixed through MIGRAD";
  // A stays fixed, so only B and C are variable.
  EXPECT_EQ(run.calls.back().npar, 2);
  // Without a step, the redefined A is a constant instead of a fixed parameter.
  const auto constant = run_stream(kHeader + "FIX 1\nPARAMETERS\n 1 'A' 5.0\n\nRELEASE 1\nEXIT\n", parabola);
  EXPECT_TRUE(constant.printed(" CALL TO MNFREE IGNORED.  THERE ARE NO FIXED PARAMETERS"))
      << "redefined as a constant, it is no longer fixed";
  EXPECT_EQ(constant.calls.back().npar, 2);
}

// One way of ending a run, with its expected ending, its number of IFLAG 3 calls and its last
// printed line.
struct EndingCase {
  const char* fact;
  std::string commands;
  Ending ending;
  int iflag3_calls;
  const char* last_line;
};

TEST(Endings, EachWayOfEndingPrintsItsTerminationLine) {
  // STO counts one IFLAG 3 call yet ends at the end of the data, because it closes the block as
  // END does before the input runs out.
  const EndingCase cases[] = {
      {"EXIT", "EXIT\n", Ending::Exit, 1, " ..........MINUIT TERMINATED BY MINUIT COMMAND: EXIT"},
      {"STOP", "STOP\n", Ending::Exit, 1, " ..........MINUIT TERMINATED BY MINUIT COMMAND: STOP"},
      {"RETURN", "RETURN\n", Ending::Return, 1, " ..........MINUIT TERMINATED AND RETURNS TO USER PROGRAM."},
      {"end of input: no IFLAG 3 call", "MIGRAD\n", Ending::EndOfData, 0,
       " ..........MINUIT TERMINATED BY END-OF-DATA ON PRIMARY INPUT FILE."},
      {"*EOF record acts as the end of the input", "*EOF\n", Ending::EndOfData, 0,
       " ..........MINUIT TERMINATED BY END-OF-DATA ON PRIMARY INPUT FILE."},
      {"STO alone acts like END: a new block, then the end of input", "STO\n", Ending::EndOfData, 1,
       " ..........MINUIT TERMINATED BY END-OF-DATA ON PRIMARY INPUT FILE."},
      {"lower case and leading blanks", "   exit\n", Ending::Exit, 1,
       " ..........MINUIT TERMINATED BY MINUIT COMMAND: EXIT"},
      {"EXIT spelt out longer", "EXITNOW\n", Ending::Exit, 1,
       " ..........MINUIT TERMINATED BY MINUIT COMMAND: EXITNOW"},
  };
  for (const EndingCase& c : cases) {
    // Every case runs on a fresh copy of kHeader followed by its commands.
    const auto run = run_stream(kHeader + c.commands, parabola);
    EXPECT_EQ(run.result.ending, c.ending) << c.fact;
    EXPECT_EQ(run.count(3), c.iflag3_calls) << c.fact;
    EXPECT_EQ(run.last_line(), c.last_line) << c.fact;
  }
}

TEST(Endings, EndOfInputIsAnnouncedTwice) {
  // The input ends right after the definitions, so no command is ever read.
  const auto run = run_stream(kHeader, parabola);
  EXPECT_TRUE(run.printed(" END OF DATA ON UNIT NO.  5\n TWO CONSECUTIVE EOFs ON PRIMARY INPUT FILE WILL TERMINATE "
                          "EXECUTION.\n\n END OF DATA ON UNIT NO.  5\n ..........MINUIT TERMINATED BY END-OF-DATA"));
}

TEST(Endings, FunctionWithoutValueEndsTheRun) {
  testing::Run run;
  std::istringstream in(kHeader + "MIGRAD\nEXIT\n");
  std::ostringstream out;
  // It never sets f, so the value the driver expects is never provided.
  const Fcn silent = [](int, std::span<double>, double&, std::span<const double>, int, const Futil&) {};
  const DriverResult r = run_driver(in, out, silent, {});
  EXPECT_EQ(r.ending, Ending::BadFunction);
  const std::string text = out.str();
  EXPECT_NE(text.find("\n USER HAS NOT CALCULATED FUNCTION VALUE WHEN IFLAG=1 OR 4\n\n"), std::string::npos);
  EXPECT_NE(text.find(" ..........MINUIT TERMINATED BY ERROR IN USER FUNCTION.\n"), std::string::npos);
}

TEST(Endings, ExceptionsFromFcnPassThroughUntouched) {
  // A plain struct rather than a std::exception, so only a catch of this exact type receives it.
  struct StopRun {
    int code;
  };
  std::istringstream in(kHeader + "MIGRAD\nEXIT\n");
  std::ostringstream out;
  int calls = 0;
  const Fcn throwing = [&](int, std::span<double>, double& f, std::span<const double>, int, const Futil&) {
    // Calls 1 and 2 are the IFLAG 1 and IFLAG 4 calls, so the throw happens during MIGRAD.
    if (++calls == 7) throw StopRun{42};
    f = 1.0;
  };
  try {
    run_driver(in, out, throwing, {});
    // Reached only if run_driver returns normally.
    FAIL() << "the exception must reach the caller";
  } catch (const StopRun& e) {
    EXPECT_EQ(e.code, 42);
  }
}

TEST(Endings, FutilIsHandedToFcnAndNeverCalled) {
  int futil_calls = 0;
  // futil counts its own calls, so any call would show up in futil_calls.
  const Futil futil = [&](std::span<const double>) { return static_cast<double>(++futil_calls); };
  bool always_handed = true;
  const Fcn fcn = [&](int, std::span<double>, double& f, std::span<const double> x, int, const Futil& u) {
    // With &=, a single call that receives an empty futil keeps the flag false.
    always_handed &= static_cast<bool>(u);
    f = x[0] * x[0];
  };
  std::istringstream in(kHeader + "MIGRAD\nEXIT\n");
  std::ostringstream out;
  // Unlike the other runs, which pass {}, this one hands over a callable futil.
  run_driver(in, out, fcn, futil);
  EXPECT_TRUE(always_handed);
  EXPECT_EQ(futil_calls, 0);
}

}  // namespace
}  // namespace minuit
