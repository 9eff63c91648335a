// u3levels, u3states and u3tridiag on hostile standard input: each run ends
// by itself within its bound, with the documented status and report, and
// prints nothing but finite numbers. The three share their reading and
// checks (model/model_input.hpp), so the table runs in full on u3levels and
// a wiring row or two on each of the others; how numbers are taken apart
// is the reader's, tested in tests/model/input_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "tests/hostile/hostile.hpp"

namespace u3::test {
namespace {

struct Case {
  const char* fact;
  std::string input;
  End end;
  std::string report;  // the stop message, or a part of the input error's report
};

// The five values N, l, option, eps, xi, one per line.
std::string five(const std::string& N, const std::string& l, const std::string& option, const std::string& eps,
                 const std::string& xi) {
  return N + "\n" + l + "\n" + option + "\n" + eps + "\n" + xi + "\n";
}

const Case kCases[] = {
    // Input that ends early, or never starts.
    {"an empty input", "", End::InputError, "ends before N (total number of quanta) (it is empty)"},
    {"only blanks and line ends", " \n\n\t\n", End::InputError, "ends before N"},
    {"one value", "10\n", End::InputError, "ends before l"},
    {"four values", "10\n0\n1\n1.0\n", End::InputError, "ends before xi"},
    {"a slash in place of l", "10\n/\n1\n1.0\n0.5\n", End::InputError, "line 2: l"},
    {"an empty field before N", ",10\n0\n1\n1.0\n0.5\n", End::InputError, "line 1: N"},
    // Garbage.
    {"words", "hello world\n", End::InputError, "line 1: N"},
    {"binary bytes", std::string("\x00\xff\x7f\x01\x1b[2J\n", 9), End::InputError, "line 1: N"},
    {"a line of 200000 letters", std::string(200000, 'x') + "\n", End::InputError, "line 1: N"},
    {"eps = NaN", five("10", "0", "1", "NaN", "0.5"), End::InputError, "line 4: eps"},
    {"finite values whose energies overflow", five("10", "0", "1", "1e300", "1e300"), End::InputError,
     "beyond the range"},
    // Negative and extreme integers.
    {"a negative N with l = 0 is l > N", five("-4", "0", "1", "1", "0.5"), End::Stop, "LMX > N2, SAYONARA "},
    {"a negative N with l below it", five("-3", "-5", "1", "1", "0.5"), End::InputError, "l = -5"},
    {"l = -2^31", five("10", "-2147483648", "1", "1", "0.5"), End::InputError, "l = -2147483648"},
    {"N = 2^31 - 1", five("2147483647", "0", "1", "1", "0.5"), End::Stop, "N2 > N2MAX, SAYONARA "},
    {"N = l = 2^31 - 1", five("2147483647", "2147483647", "1", "1", "0.5"), End::Stop, "N2 > N2MAX, SAYONARA "},
    {"N = 1 divides by N - 1", five("1", "0", "1", "1", "0.5"), End::InputError, "N = 1"},
    // Hostile in form, sound in value: a normal run.
    {"negative eps and xi", five("10", "2", "1", "-3.5", "-0.25"), End::Normal, ""},
    {"a negative option", five("10", "0", "-2147483648", "1", "0.5"), End::Normal, ""},
    {"a subnormal eps", five("10", "0", "2", "4.9e-324", "0.5"), End::Normal, ""},
    {"N = 0", five("0", "0", "1", "1", "0.5"), End::Normal, ""},
    {"no final line end, CRLF, text after each value", "10 x\r\n0,9\r\n1 /\r\n1D0 y\r\n0.5", End::Normal, ""},
};

// The wiring of the other two: a refusal, a stop and a normal run each.
const Case kWiring[] = {
    {"binary bytes", std::string("\x00\xff\x7f\x01\x1b[2J\n", 9), End::InputError, "line 1: N"},
    {"N = 2^31 - 1", five("2147483647", "0", "1", "1", "0.5"), End::Stop, "N2 > N2MAX, SAYONARA "},
    {"negative eps and xi, a negative option", five("10", "2", "-7", "-3.5", "-0.25"), End::Normal, ""},
};

struct Program {
  const char* name;
  const char* path;
};

TEST(HostileInput, ModelProgramsEndAsDocumented) {
  for (const Case& c : kCases)
    expect_end(run_process(U3LEVELS, c.input, {}, kRunBound), "u3levels", c.end, c.report,
               std::string("u3levels: ") + c.fact);
  for (const Program& p : {Program{"u3states", U3STATES}, Program{"u3tridiag", U3TRIDIAG}})
    for (const Case& c : kWiring)
      expect_end(run_process(p.path, c.input, {}, kRunBound), p.name, c.end, c.report,
                 std::string(p.name) + ": " + c.fact);
}

}  // namespace
}  // namespace u3::test
