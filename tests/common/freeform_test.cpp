#include "common/freeform.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "common/numbers.hpp"
#include "common/run.hpp"
#include "tests/support.hpp"

namespace u3 {
namespace {

TEST(FreeFormRead, EachReadStartsOnANewLineAndSkipsTheRest) {
  std::istringstream in("5 ignored words\n  -3, 7\n\n 1.5D2 'a b' x/y\n");
  FreeFormReader r(in, "standard input");
  int n = 0, a = 0, b = 0;
  double x = 0;
  std::string t1, t2;
  r.read({{"N", n}});
  r.read({{"a", a}, {"b", b}});
  r.read({{"x", x}, {"t1", t1}, {"t2", t2}});
  EXPECT_EQ(n, 5);
  EXPECT_EQ(a, -3);
  EXPECT_EQ(b, 7);
  EXPECT_DOUBLE_EQ(x, 150.0);
  EXPECT_EQ(t1, "a b");
  EXPECT_EQ(t2, "x");
  EXPECT_EQ(r.line_number(), 4);
}

TEST(FreeFormRead, ValuesRunOverSeveralLines) {
  std::istringstream in("3\n\n 4 , \n5 extra\n6\n");
  FreeFormReader r(in, "file 's.dat'");
  int a, b, c, d;
  r.read({{"N", a}, {"l", b}, {"dim", c}});
  r.read({{"next", d}});
  EXPECT_EQ(a + b + c, 12);
  EXPECT_EQ(d, 6) << "the rest of the line of the third value is skipped";
}

// A line end separates values as a blank does, so a comma that follows it
// (after any blank lines) belongs to the same separator; a second comma, or
// a comma that opens a read, leaves a value empty.
TEST(FreeFormRead, ALineEndAndACommaAreOneSeparator) {
  struct Case {
    const char* fact;
    const char* text;
    bool separated;  // the three values read; otherwise an empty field
  };
  const Case cases[] = {
      {"a blank and a comma", "4 ,0 , 3\n", true},
      {"a line end and a comma", "4\n,0\n,3\n", true},
      {"a line end, blank lines and a comma", "4\n\n  , 0,\n3\n", true},
      {"a comma, a line end and a comma", "4,\n,0 3\n", false},
      {"two commas on one line", "4,,0 3\n", false},
      {"a comma that opens the read", ",4 0 3\n", false},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    FreeFormReader r(in, "file 's.st'");
    int N = -1, l = -1, dim = -1;
    if (c.separated) {
      EXPECT_NO_THROW(r.read({{"N", N}, {"l", l}, {"dim", dim}})) << c.fact;
      EXPECT_EQ(N * 100 + l * 10 + dim, 403) << c.fact;
    } else {
      EXPECT_THROW(r.read({{"N", N}, {"l", l}, {"dim", dim}}), InputError) << c.fact;
    }
  }
}

TEST(FreeFormRead, SlashEndsTheReadEarly) {
  std::istringstream in("'first' / 'second'\nnext\n");
  FreeFormReader r(in, "standard input");
  std::string a = "unset", b = "unset";
  EXPECT_EQ(r.read_until_slash({{"first name", a}, {"second name", b}}), 1u);
  EXPECT_EQ(a, "first");
  EXPECT_EQ(b, "unset");
  std::string c;
  r.read({{"c", c}});
  EXPECT_EQ(c, "next");
}

TEST(FreeFormRead, TextsAreWholeAndLinesBounded) {
  std::istringstream in("abcdefgh\n\"it\"\"s\"\nabcdefghi\n");
  FreeFormReader r(in, "standard input", 8);
  std::string a, b, c;
  r.read({{"name", a}});
  r.read({{"name", b}});
  EXPECT_EQ(a, "abcdefgh") << "a line of the bound's length";
  EXPECT_EQ(b, "it\"s");
  try {
    r.read({{"name", c}});
    ADD_FAILURE() << "a line beyond the bound was read";
  } catch (const InputError& e) {
    EXPECT_STREQ(e.what(), "standard input, line 3: the line is longer than 8 characters, the most a line may hold");
  }
}

TEST(FreeFormRead, ExtendedPrecisionComesStraightFromTheText) {
  std::istringstream in("0.1\n");
  FreeFormReader r(in, "standard input");
  long double v = 0;
  r.read({{"component", v}});
  EXPECT_EQ(v, 0.1L);
  EXPECT_NE(v, static_cast<long double>(0.1));
}

struct BadInput {
  const char* fact;
  const char* text;
  const char* message_part;
};

TEST(FreeFormRead, InputErrorsNameSourceLineAndItem) {
  const BadInput cases[] = {
      {"a real where an integer is expected", "2.5\n", "line 1: N: '2.5' is not an integer"},
      {"an integer beyond 32 bits", "\n4294967296\n", "line 2: N: '4294967296' is outside the 32-bit integer range"},
      {"garbage", "abc\n", "N: 'abc' is not an integer"},
      {"an empty input", "", "ends before N (it is empty)"},
      {"an input that ends early", "\n\n", "ends before N (after line 2)"},
      {"a slash where a value is required", "/\n", "N: no value given (a slash ended the read)"},
      {"an empty field", ",5\n", "N: no value given"},
      {"a quoted text for a number", "'5'\n", "a number is expected"},
  };
  for (const BadInput& c : cases) {
    testing_support::expect_input_error(
        [&] {
          std::istringstream in(c.text);
          FreeFormReader r(in, "standard input");
          int n = 0;
          r.read({{"N", n}});
        },
        c.message_part, c.fact);
  }
}

TEST(Numbers, RealsOfEveryFormAndTheirRefusals) {
  struct Case {
    const char* text;
    NumberProblem problem;
    double value;
  };
  const Case cases[] = {
      {"1", NumberProblem::None, 1.0},          {"-1.", NumberProblem::None, -1.0},
      {".5", NumberProblem::None, 0.5},         {"+2.5e3", NumberProblem::None, 2500.0},
      {"1D-2", NumberProblem::None, 0.01},      {"1d+2", NumberProblem::None, 100.0},
      {"1e-400", NumberProblem::None, 0.0},     {"1e400", NumberProblem::OutOfRange, 0},
      {"NaN", NumberProblem::Malformed, 0},     {"Inf", NumberProblem::Malformed, 0},
      {"infinity", NumberProblem::Malformed, 0}, {"1e", NumberProblem::Malformed, 0},
      {".", NumberProblem::Malformed, 0},       {"1.2.3", NumberProblem::Malformed, 0},
      {"0x10", NumberProblem::Malformed, 0},    {"", NumberProblem::Malformed, 0},
  };
  for (const Case& c : cases) {
    ParsedReal<double> r = parse_double(c.text);
    EXPECT_EQ(r.problem, c.problem) << c.text;
    if (c.problem == NumberProblem::None) {
      EXPECT_EQ(r.value, c.value) << c.text;
    }
  }
  EXPECT_EQ(parse_long_double("1e4000").problem, NumberProblem::None) << "in range of the extended type";
  EXPECT_EQ(parse_long_double("1e5000000").problem, NumberProblem::OutOfRange);
  EXPECT_EQ(parse_int32("-2147483648").value, -2147483648LL);
  EXPECT_EQ(parse_int32("2147483648").problem, NumberProblem::OutOfRange);
  EXPECT_EQ(parse_int32("+7").value, 7);
  EXPECT_EQ(parse_int32("7.0").problem, NumberProblem::Malformed);
}

TEST(FreeFormWrite, ItemsOnOneLineAndRealsReadBack) {
  std::ostringstream out;
  write_free(out, "N = ", 5, " L = ", -2);
  write_free(out);
  write_free(out, 1.0, 0.1, 1e300, -2.5e-7, true, false);
  write_free(out, 0.1L);
  EXPECT_EQ(out.str(), "N =  5  L =  -2\n\n1.0 0.1 1e+300 -2.5e-07 T F\n0.1\n");
  for (double v : {1.0 / 3.0, 2.0 / 3.0, 1e-310, 123456789.0, -0.0}) {
    EXPECT_EQ(parse_double(free_real(v)).value, v) << free_real(v);
  }
  EXPECT_EQ(free_real(0.0) + free_real(-0.0) + free_real(-0.0L), "0.0-0.0-0.0") << "zero keeps its sign";
  const long double third = 1.0L / 3.0L;
  EXPECT_EQ(parse_long_double(free_real(third)).value, third) << free_real(third);
  EXPECT_NE(free_real(third), free_real(1.0 / 3.0)) << "extended values print at their own precision";
}

}  // namespace
}  // namespace u3
