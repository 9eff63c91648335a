// The linestrength program run as a whole process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "algebra/block.hpp"
#include "common/run.hpp"
#include "linestrength/linestrength.hpp"
#include "tests/linestrength/state_files.hpp"
#include "tests/run_process.hpp"

namespace u3 {
namespace {

using test::ProcessResult;
using test::TempDir;

// Runs the built program with the text as its standard input, in dir, so the bare state-file names
// in the input are the files written there.
ProcessResult run(const TempDir& dir, const std::string& input) { return test::run_process(LINESTRENGTH, input, dir.path()); }

// The one number of a normal run, read back into the extended type.
long double printed(const ProcessResult& r) {
  // A normal run exits with status 0, writes nothing to standard error and prints exactly one
  // line. These checks report without stopping, so the value is still returned for the bit
  // comparison.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = r.out_lines();
  EXPECT_EQ(lines.size(), 1u) << r.out;
  // With no output line there is nothing to parse, so -1 is returned. A squared element cannot be
  // negative, so the caller's comparison fails as well.
  if (lines.empty()) return -1;
  char* end = nullptr;
  // strtold reads straight into long double, so every printed digit counts. Parsing into double
  // would drop the extended bits that the test compares.
  const long double value = std::strtold(lines[0].c_str(), &end);
  // end must reach the end of the line, so a unit or word after the number fails here.
  EXPECT_EQ(*end, '\0') << lines[0];
  return value;
}

// A directory with two random states of the blocks (N, l + 1) and (N, l):
// "up.st" and "low.st", and what the library computes from them.
struct Pair {
  TempDir dir;
  // These hold the same components as the files, in extended form, so the library computes from
  // exactly what the program reads.
  ExtendedVector upper, lower;
  long double m2 = 0;
  Pair(int N, int l, unsigned seed) {
    // A fixed seed gives each block the same states on every run. The test passes 31 * N + l as
    // the seed, for example 283 for (9, 4).
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<long double> uniform(-1.0L, 1.0L);
    // The upper state lies in block (N, l + 1) and the lower in (N, l). Each is sized to its
    // block's dimension so that the header written below is accepted.
    std::vector<long double> u(block_dim(N, l + 1)), w(block_dim(N, l));
    for (long double& c : u) c = uniform(rng);
    for (long double& c : w) c = uniform(rng);
    // state_text writes each component so that it reads back to its bits, which is what allows the
    // printed value to be compared bit for bit with m2.
    dir.write("up.st", test::state_text(N, l + 1, u));
    dir.write("low.st", test::state_text(N, l, w));
    upper = test::extended(u);
    lower = test::extended(w);
    // The library's own result is the reference that the process output must match exactly.
    m2 = squared_transition_element(N, l, upper, lower);
  }
};

TEST(LinestrengthProgram, PrintsTheBitsOfMSquaredWhicheverNameComesFirst) {
  // The blocks run from the smallest, N = 2, up to N = 121. (120, 7) and (121, 0) give large
  // dimensions, and (9, 4) has an l away from both ends.
  for (auto [N, l] : {std::pair{2, 0}, {3, 0}, {9, 4}, {120, 7}, {121, 0}}) {
    Pair p(N, l, 31 * N + l);
    // The same two files are given in both orders: first on one line, then on two lines. The
    // output must not depend on which name comes first.
    const ProcessResult up_first = run(p.dir, "up.st low.st\n"), low_first = run(p.dir, "low.st\nup.st\n");
    EXPECT_TRUE(test::same_bits(printed(up_first), p.m2)) << N << "," << l << ": " << up_first.out;
    EXPECT_EQ(low_first.out, up_first.out) << N << "," << l;
  }
}

TEST(LinestrengthProgram, NamesMayBeQuotedAndAreUsedWhole) {
  Pair p(4, 1, 5);
  // The reference output comes from the plain names, and each case below must reproduce it byte
  // for byte.
  const std::string expected = run(p.dir, "up.st low.st\n").out;
  const std::string name70(70, 'x');
  std::filesystem::create_directory(p.dir.path() / "with");
  // This is a copy of up.st in a subdirectory, under a name with a comma and blanks that only
  // quoting can carry.
  p.dir.write("with/a state, 1", p.dir.read("up.st"));
  // This is a copy of low.st under a 70-character name, so a name cut short would fail to open.
  p.dir.write(name70, p.dir.read("low.st"));
  const struct {
    const char* fact;
    std::string input;
  } cases[] = {
      {"apostrophes around a name with a slash, a comma and blanks", "'with/a state, 1' low.st\n"},
      {"quotation marks, a comma between the names", "\"with/a state, 1\",low.st\n"},
      {"a name of 70 characters", "up.st " + name70 + "\n"},
      {"trailing blanks inside quotes are no part of the name", "'up.st   ' low.st\n"},
      {"text after the second name is ignored", "up.st low.st the rest of the line\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = run(p.dir, c.input);
    EXPECT_EQ(r.status, 0) << c.fact << ": " << r.err;
    EXPECT_EQ(r.out, expected) << c.fact;
  }
}

TEST(LinestrengthProgram, StopsKeepTheirTextOrderAndTheStatusOfRefusedInput) {
  TempDir dir;
  dir.write("a.st", "4 0 3\n1\n2\n3\n");   // (4, 0)
  dir.write("b.st", "4 2 2\n1\n2\n");      // (4, 2)
  dir.write("c.st", "5 1 3\n1\n2\n3\n");   // (5, 1)
  dir.write("d.st", "5 0 3\n1\n2\n3\n");   // (5, 0)
  // The N check runs before the l check. For example, a.st (4, 0) with c.st (5, 1) meets the l
  // rule yet still gets this message.
  const std::string n_stop = "STOP N1 /= N2. PROGRAM ABORTED\n";
  const std::string l_stop = "STOP IR SELECTION RULE VIOLATED. PROGRAM ABORTED\n";
  const struct {
    const char* fact;
    const char* input;
    const std::string& err;
  } cases[] = {
      {"l differ by two", "a.st b.st\n", l_stop},
      {"the same l", "d.st 'a.st'\n", n_stop},
      {"the same file named twice loads the same state twice", "a.st a.st\n", l_stop},
      {"different N stop first even when l differ by one", "a.st c.st\n", n_stop},
      {"different N with the same l", "a.st d.st\n", n_stop},
      {"different N with l two apart", "b.st d.st\n", n_stop},
  };
  for (const auto& c : cases) {
    const ProcessResult r = run(dir, c.input);
    // Each stop exits with the input-error status, prints its fixed message on standard error and
    // prints nothing on standard output.
    EXPECT_EQ(r.status, kStatusInputError) << c.fact;
    EXPECT_EQ(r.err, c.err) << c.fact;
    EXPECT_EQ(r.out, "") << c.fact;
  }
}

TEST(LinestrengthProgram, InputErrorsNameWhatIsAtFaultWithANonZeroStatus) {
  TempDir dir;
  dir.write("a.st", "4 0 3\n1\n2\n3\n");       // (4, 0)
  dir.write("b.st", "4 1 2\n1\n2\n");          // (4, 1)
  dir.write("short.st", "4 1 2\n1\n");         // one component line of two
  dir.write("bad.st", "4 1 2\n1\n1.2.3\n");    // a component that is not a number
  dir.write("dim0.st", "4 1 0\n");             // dim of no block
  dir.write("other.st", "5 7 1\n1\n");         // l > N, and N differs from a.st
  const struct {
    const char* fact;
    const char* input;
    std::vector<const char*> named;
  } cases[] = {
      {"a file that does not exist", "a.st nothere.st\n", {"file 'nothere.st'", "cannot be opened"}},
      {"an unquoted slash ends the read after the first name", "dir/a.st b.st\n",
       {"standard input, line 1", "second state-file name is missing"}},
      {"the input ends after the first name", "a.st\n", {"second state-file name is missing"}},
      {"a slash before any name", "/ a.st b.st\n", {"first state-file name is missing"}},
      {"an empty standard input", "", {"first state-file name"}},
      {"a name without its closing quote", "a.st 'b.st\n", {"second state-file name", "closing quote"}},
      {"fewer component lines than dim", "a.st short.st\n", {"file 'short.st'", "component 2", "line 2"}},
      {"a component that is not a number", "bad.st a.st\n", {"file 'bad.st', line 3", "component 2", "'1.2.3'"}},
      {"dim = 0 is refused", "a.st dim0.st\n", {"file 'dim0.st', line 1", "dim = 0"}},
      {"a header is checked before the N stop", "a.st other.st\n", {"file 'other.st', line 1", "l = 7"}},
  };
  for (const auto& c : cases) {
    const ProcessResult r = run(dir, c.input);
    EXPECT_EQ(r.status, kStatusInputError) << c.fact << ": " << r.err;
    // Refused input must end through an exit status, not through a signal.
    EXPECT_FALSE(r.signaled) << c.fact;
    EXPECT_EQ(r.out, "") << c.fact;
    // rfind from position 0 matches only at the start, so the message must begin with this prefix.
    EXPECT_EQ(r.err.rfind("linestrength: input error: ", 0), 0u) << c.fact << ": " << r.err;
    // The only newline must be the last character, which makes the whole message one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.fact << ": one line";
    for (const char* part : c.named) EXPECT_NE(r.err.find(part), std::string::npos) << c.fact << ": " << r.err;
  }
}

}  // namespace
}  // namespace u3
