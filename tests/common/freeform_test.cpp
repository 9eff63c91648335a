/*
 * Tests list-directed reading and writing of values. FreeFormReader reads a stream whose given
 * name goes into its error messages. Each read call takes name and reference pairs, begins on a
 * fresh line, fills the references in order across as many lines as needed, and discards the rest
 * of the line that held the last value. Faults raise InputError naming the source, the line and
 * the item. The parse_* functions return a value with a NumberProblem, and write_free and
 * free_real produce text that parse_double reads back to the same value.
 */
#include "common/freeform.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "common/numbers.hpp"
#include "common/run.hpp"
#include "tests/support.hpp"

namespace u3 {
namespace {

// The first read takes 5 and drops the words after it. The third read passes the empty third text
// line and then reads three items: 1.5 times 10^2 from the D exponent, a quoted text with its
// blank kept, and an unquoted text that stops at the slash. line_number is left at 4.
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

// The first read takes 3, skips the blank line, takes 4 past its trailing comma, and takes 5 from
// the next line; the second read starts after "5 extra" and gets 6.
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
      // A correct read gives 4, 0 and 3 in that order, so 4*100 + 0*10 + 3 = 403 checks the values
      // and their order at once; the -1 starting values would show in the sum if any were left
      // unset.
      EXPECT_EQ(N * 100 + l * 10 + dim, 403) << c.fact;
    } else {
      EXPECT_THROW(r.read({{"N", N}, {"l", l}, {"dim", dim}}), InputError) << c.fact;
    }
  }
}

// read_until_slash returns how many targets it filled. The slash stops it before the second
// target, which keeps its old text, and the next read starts on the following line.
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
  // The third argument bounds the length of a line: a line of exactly 8 characters reads, and one
  // of 9 raises an error naming the bound. A doubled quote inside quotes stands for one quote.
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

// A long double target is parsed from the text itself; converting the double 0.1 instead would
// give the value compared against below.
TEST(FreeFormRead, ExtendedPrecisionComesStraightFromTheText) {
  std::istringstream in("0.1\n");
  FreeFormReader r(in, "standard input");
  long double v = 0;
  r.read({{"component", v}});
  EXPECT_EQ(v, 0.1L);
  EXPECT_NE(v, static_cast<long double>(0.1));
}

// message_part is text that the raised message must contain; it omits the source prefix that full
// messages begin with.
struct BadInput {
  const char* fact;
  const char* text;
  const char* message_part;
};

TEST(FreeFormRead, InputErrorsNameSourceLineAndItem) {
  // An empty input and one that runs out after blank lines are reported differently. 4294967296 is
  // 2^32, just past the 32-bit range. A leading comma leaves N empty, and a quoted text is refused
  // where a number is expected.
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

// parse_double accepts D or d as an exponent letter like E, and turns an underflow such as 1e-400
// into 0 without a problem. It reports overflow as OutOfRange and refuses NaN, infinity words,
// hexadecimal and the empty text as Malformed. parse_int32 accepts -2147483648 but not 2147483648,
// and refuses a decimal point.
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

// Each write_free call separates its items by one blank and ends the line, so an empty call gives
// an empty line, and booleans become T and F.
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

// The text of a double is std::to_chars' shortest text (".0" added where it
// would read as an integer), whichever way it is made: across the whole
// range of doubles, the decimal scales of the listings, integers, the
// boundaries between the fixed and scientific forms (where a tie goes to
// the fixed form) and integers past 2^53, written out in full.
TEST(FreeFormWrite, RealsAsTheShortestTextOfTheStandardLibrary) {
  // Builds the reference text from std::to_chars' shortest form, then scans past an optional minus
  // over the digits. Only if that scan reaches the end, as for 2 or 100, is .0 appended, so texts
  // such as 1e+22, 0.1, inf and nan stay as they are.
  const auto standard = [](double v) {
    char text[64];
    char* end = std::to_chars(text, text + sizeof text, v).ptr;
    const char* c = text + (*text == '-');
    while (c != end && *c >= '0' && *c <= '9') ++c;
    return std::string(text, end) + (c == end ? ".0" : "");
  };
  std::vector<double> values = {0.0005, 0.0001234, 1e-5, 1.5e-4, 1e15, 1e16, 123456789012345680.0,
                                370833054354502647808.0, 1e22, 1e23, 0x1p53, 0x1p53 + 2, 0x1p63,
                                std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::max(), 0.1, 1.0 / 3.0, 2.0, 100.0,
                                std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  // Covers every power of ten in the double range, times mantissas 1, 1.5, 5 and just under 10,
  // plus the next double toward zero, probing where the text switches between fixed and scientific
  // form.
  for (int k = -325; k <= 308; ++k)
    for (double m : {1.0, 1.5, 5.0, 9.999999999999999}) {
      values.push_back(m * std::pow(10.0, k));
      values.push_back(std::nextafter(m * std::pow(10.0, k), 0.0));
    }
  // A fixed seed makes every run draw the same values.
  std::mt19937_64 random(2026);
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    values.push_back(v);
    // A 53-bit fraction in [0, 1) scaled by 10^-25 to 10^14; below it, a 64-bit pattern shifted
    // right by 0 to 63 bits and read as a signed integer, giving integers of every size.
    values.push_back(std::ldexp(static_cast<double>(random() >> 11), -53) * std::pow(10.0, static_cast<int>(random() % 40) - 25));
    values.push_back(static_cast<double>(static_cast<std::int64_t>(random() >> (random() % 64))));
  }
  int mismatches = 0;
  for (double v : values)
    for (double signed_v : {v, -v}) {
      const std::string want = standard(signed_v), got = free_real(signed_v);
      // Every mismatch is counted, but only the first five are reported.
      if (got != want && ++mismatches <= 5) ADD_FAILURE() << "got " << got << ", want " << want;
    }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace u3
