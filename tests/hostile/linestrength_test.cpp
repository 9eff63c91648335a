// linestrength on hostile standard input and hostile state files: each run
// ends by itself within its bound, with the documented status and report,
// and prints nothing but one finite number.
#include <gtest/gtest.h>

#include <string>

#include "tests/hostile/hostile.hpp"

namespace u3::test {
namespace {

struct Case {
  const char* fact;
  std::string input;   // standard input
  std::string state;   // the text of "x.st" (the partner "b.st" is the state (4, 1))
  End end;
  std::string report;
};

const std::string kPair = "x.st b.st\n";

const Case kCases[] = {
    // Standard input.
    {"an empty input", "", "", End::InputError, "first state-file name"},
    {"one name", "b.st\n", "", End::InputError, "second state-file name is missing"},
    {"binary bytes as names", std::string("\x01\x02\x1b[2J \xff\xfe\n", 10), "", End::InputError,
     "cannot be opened"},
    {"a name holding a NUL byte", std::string("b.st\0x b.st\n", 12), "", End::InputError, "NUL byte"},
    {"a name of 100000 letters", std::string(100000, 'y') + " b.st\n", "", End::InputError, "cannot be opened"},
    {"a directory for a name", ". b.st\n", "", End::InputError, "Is a directory"},
    // State files that end early or hold garbage.
    {"an empty state file", kPair, "", End::InputError, "file 'x.st': the input ends before N"},
    {"a header of one value", kPair, "4\n", End::InputError, "ends before l"},
    {"garbage in the header", kPair, "state of (4, 0)\n", End::InputError, "file 'x.st', line 1: N"},
    {"binary bytes in a component", kPair, std::string("4 0 3\n1\n\x00\x01\n3\n", 13), End::InputError,
     "line 3: component 2"},
    // Integers beyond 32 bits, negative and extreme headers.
    {"N beyond 32 bits", kPair, "4294967300 0 1\n1\n", End::InputError, "line 1: N"},
    {"dim beyond 32 bits", kPair, "4 0 4294967299\n1\n", End::InputError, "line 1: dim"},
    {"a negative dim", kPair, "4 0 -1\n", End::InputError, "dim = -1"},
    {"a negative l", kPair, "4 -1 3\n1\n2\n3\n", End::InputError, "l = -1"},
    {"a negative N", kPair, "-4 0 3\n1\n2\n3\n", End::InputError, "N = -4"},
    {"N = 0", kPair, "0 0 1\n1\n", End::InputError, "N = 0"},
    {"N = 2^31 - 1 reaches the N stop", kPair, "2147483647 2147483647 1\n1\n", End::Stop,
     "N1 /= N2. PROGRAM ABORTED"},
    {"the block of N = 2^31 - 1 in front of a short file", kPair, "2147483647 1 1073741824\n1\n", End::InputError,
     "component 2"},
    // NaN, infinities and reals beyond the extended range, written as text.
    {"a NaN component", kPair, "4 0 3\n1\nNaN\n3\n", End::InputError, "line 3: component 2"},
    {"an infinite component", kPair, "4 0 3\n-inf\n2\n3\n", End::InputError, "line 2: component 1"},
    {"a component beyond the extended range", kPair, "4 0 3\n1\n2\n1e4933\n", End::InputError,
     "line 4: component 3"},
    {"finite components whose M^2 overflows", kPair, "4 2 2\n1e2470\n1e2470\n", End::InputError,
     "beyond the range of the extended type"},
    // Hostile in form, sound in value.
    {"negative components", kPair, "4 0 3\n-1\n-2.5D-3\n-3\n", End::Normal, ""},
    {"no final line end, CRLF, text after the numbers", kPair, "4 0\r\n3 x\r\n1 2\r\n2,\r\n3", End::Normal, ""},
};

TEST(HostileInput, LinestrengthEndsAsDocumented) {
  for (const Case& c : kCases) {
    TempDir dir;
    dir.write("b.st", "4 1 2\n0.6\n0.8\n");
    if (!c.state.empty() || c.input == kPair) dir.write("x.st", c.state);
    const ProcessResult r = run_process(LINESTRENGTH, c.input, dir.path(), kRunBound);
    expect_end(r, "linestrength", c.end, c.report, c.fact);
    if (c.end == End::Normal) {
      EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << c.fact << ": one line";
    }
  }
}

}  // namespace
}  // namespace u3::test
