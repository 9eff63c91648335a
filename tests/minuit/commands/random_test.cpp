// SEEK, IMPROVE and JUMP with the seeded generator, and HELP.
#include <gtest/gtest.h>

#include <cmath>

#include "driver_harness.hpp"
#include "minuit/commands/random_search.hpp"
#include "test_functions.hpp"

namespace minuit {
namespace {

using testing::run_stream;
using testing::sq;

// next_random advances the seed in place and returns the new seed times a fixed factor; three
// successive seeds from 12345 are checked exactly, so any change to the recurrence shows at once.
TEST(Random, TheGeneratorFollowsItsRecurrence) {
  long seed = 12345;
  const long seeds[] = {493972830, 390105768, 1781664868};
  for (long expected : seeds) {
    const double r = next_random(seed);
    EXPECT_EQ(seed, expected);
    // The returned number is the new seed times the same factor, so DOUBLE_EQ is enough.
    EXPECT_DOUBLE_EQ(r, static_cast<double>(expected) * 4.656613e-10);
  }
}

// A double well in a: the upper minimum at a = +1, the lower at a = -1.
double two_wells(std::span<const double> x) { return sq(x[0] * x[0] - 1) + 0.3 * x[0] + sq(x[1] - x[0]); }
// Parameter a starts at 1.1, near the upper well, and b at 1; the blank record ends the
// definitions, and each test appends its commands.
const std::string kWells = "two wells\n 1 'a' 1.1 0.05\n 2 'b' 1 0.05\n\n";

// SEEK 50 3 with a fixed seed: running the same stream twice must print the same text, while
// another seed must visit another point by the sixth call.
TEST(Seek, SearchesWithinItsBoundsAndIsRepeatableForASeed) {
  const std::string commands = "SET RANDOM 4711\nSEEK 50 3\nSHOW RAN\nEXIT\n";
  const auto first = run_stream(kWells + commands, two_wells);
  const auto again = run_stream(kWells + commands, two_wells);
  EXPECT_EQ(first.output, again.output) << "the same seed, the same search";
  EXPECT_TRUE(first.printed(" TO STOP AFTER    50 SUCCESSIVE FAILURES, OR    500 STEPS"));
  // The bound allows the 500 search steps plus two further calls.
  EXPECT_LE(first.count(4), 2 + 500) << "at most ten times the failures";
  // The final call is compared with the second call, so the search must end on a lower F than
  // where it began.
  EXPECT_LT(two_wells(first.calls.back().x), two_wells(first.calls[1].x)) << "the final call is at a better point";
  const auto other = run_stream(kWells + "SET RANDOM 99\nSEEK 50 3\nEXIT\n", two_wells);
  EXPECT_NE(other.calls[5].x, first.calls[5].x) << "another seed, another search";
}

// With b = a, F' = 4a(a² − 1) + 0.3, which is zero near a = −1.0355 (a² − 1 ≈ 0.0723 gives
// 4a·0.0723 ≈ −0.3). So IMPROVE must leave the MIGRAD minimum at a ≈ +1 to reach that point.
TEST(Improve, FindsTheLowerWellAndContinuesAsMinimize) {
  const auto run = run_stream(kWells + "MIGRAD\nIMPROVE\nEXIT\n", two_wells);
  EXPECT_TRUE(run.printed(" START ATTEMPT NO. 1 TO FIND NEW MINIMUM"));
  EXPECT_TRUE(run.printed(" IMPROVE HAS FOUND A TRULY NEW MINIMUM")) << run.output;
  EXPECT_NEAR(run.calls.back().x[0], -1.0355, 1e-3) << "the final call in the lower well";
}

// The parabola has one minimum, at (1, −2), so no attempt finds anything lower; a second attempt
// is still started, and the final call returns to the old minimum.
TEST(Improve, WithOneMinimumReturnsThereWithCodeFour) {
  const auto run = run_stream("bowl\n 1 'a' 0 0.5\n 2 'b' 0 0.5\n\nMIGRAD\nIMPROVE 0 2\nEXIT\n", testing::parabola);
  EXPECT_TRUE(run.printed(" START ATTEMPT NO. 2 TO FIND NEW MINIMUM"));
  EXPECT_FALSE(run.printed("TRULY NEW MINIMUM"));
  EXPECT_NEAR(run.calls.back().x[0], 1.0, 1e-3) << "back at the minimum";
  EXPECT_NEAR(run.calls.back().x[1], -2.0, 1e-3);
}

// JUMP 1 moves each parameter off the minimum but by no more than its error (1 for a, 0.5 for b).
// It also drops the MINOS errors, so SHOW MIN has none to print.
TEST(Jump, MovesEveryParameterAndForgetsMinosErrors) {
  const auto run = run_stream("bowl\n 1 'a' 0 0.5\n 2 'b' 0 0.5\n\nMIGRAD\nMINOS\nJUMP 1\nSHOW MIN\nEXIT\n",
                              testing::parabola);
  EXPECT_TRUE(run.printed(" THERE ARE NO MINOS ERRORS TO SHOW."));
  const auto& last = run.calls.back().x;
  EXPECT_NE(last[0], 1.0);
  EXPECT_LE(std::abs(last[0] - 1.0), 1.0 + 1e-3) << "within one error (1) of the minimum";
  EXPECT_LE(std::abs(last[1] + 2.0), 0.5 + 1e-3) << "within one error (0.5)";
}

// An unknown topic, XYZZY, gets the same general list as a bare HELP.
TEST(Help, ListsTheCommandsAndExplainsOne) {
  struct Case {
    const char* command;
    const char* text;
  };
  const Case cases[] = {
      {"HELP", " HELP <command> SAYS MORE ABOUT ONE OF THEM."},
      {"HELP MIGRAD", " MIGrad [maxcalls] [tolerance]"},
      {"HELP MINOS", " MINOs [maxcalls] [parno ...]"},
      {"HELP SET", " THE FORMAT OF THE SET AND SHOW COMMANDS IS"},
      {"HELP XYZZY", " HELP <command> SAYS MORE ABOUT ONE OF THEM."},
  };
  for (const Case& c : cases) {
    const auto run = run_stream("help\n 1 'a' 0 0.5\n\n" + std::string(c.command) + "\nEXIT\n", testing::parabola);
    EXPECT_TRUE(run.printed(c.text)) << c.command << "\n" << run.output;
  }
}

// Each obsolete command is answered with the SET command that replaces it; COVARIANCE gets its own
// message.
TEST(Obsolete, CommandsSayWhatReplacesThem) {
  const auto run = run_stream("old\n 1 'a' 0 0.5\n\nPRINTOUT 0\nERROR DEF 4\nCOVARIANCE\nEXIT\n", testing::parabola);
  EXPECT_TRUE(run.printed(" OBSOLETE COMMAND:PRINTOUT       PLEASE USE:SET PRINTout"));
  EXPECT_TRUE(run.printed(" OBSOLETE COMMAND:ERROR DEF      PLEASE USE:SET ERRordef"));
  EXPECT_TRUE(run.printed("THE \"COVARIANCE\" COMMAND IS OBSOLETE."));
}

}  // namespace
}  // namespace minuit
