/*
 * Tests the text of single Fortran-style edit fields and of whole records built from layout
 * strings. Each field function takes a value, a width and a digit count, and returns exactly that
 * many characters, or stars when the value does not fit. fortran_format parses a layout and writes
 * a list of values through it, breaking lines at slashes and whenever the layout is used up.
 * FortranLayout keeps a parsed layout so it can be written many times. Malformed layouts throw
 * std::logic_error while they are being parsed.
 */
#include "common/fortran_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace u3 {
namespace {

// One expectation per case: rendered is produced as the case table is built, expected is the exact
// text, and fact is printed beside any mismatch.
struct FieldCase {
  const char* fact;
  std::string rendered;
  const char* expected;
};

TEST(FortranFields, KnownRenderings) {
  const double inf = std::numeric_limits<double>::infinity();
  // G takes the F form when the value, rounded to d digits, lies in [0.1, 10^d). It then writes
  // F(w-4) with d minus the decimal exponent as decimals, followed by four blanks. For example,
  // 1.5 in G15.6 has exponent 1, which gives F11.5 plus four blanks. Rounding decides the range,
  // so 999999.5 in G15.5 becomes 0.10000E+07. An exponent beyond 99 in magnitude drops its letter
  // and takes three digits, and 9.9996e98 in E12.3 rounds to 0.100 with exponent 100.
  const FieldCase cases[] = {
      {"G15.6 of 1.5 is F11.5 and four blanks", format_G(1.5, 15, 6), "    1.50000    "},
      {"G15.6 of 0 is F11.5 and four blanks", format_G(0.0, 15, 6), "    0.00000    "},
      {"G15.6 of 1e6 leaves the F range", format_G(1e6, 15, 6), "   0.100000E+07"},
      {"G15.6 of 0.05 is below 0.1", format_G(0.05, 15, 6), "   0.500000E-01"},
      {"G15.6 of -123456.7 rounds to six digits", format_G(-123456.7, 15, 6), "   -123457.    "},
      {"G15.5 of 999999.5 rounds up out of the F range", format_G(999999.5, 15, 5), "    0.10000E+07"},
      {"G15.6 of 0.0999999999 rounds into the F range", format_G(0.0999999999, 15, 6), "   0.100000    "},
      {"G13.5 of 0.001", format_G(0.001, 13, 5), "  0.10000E-02"},
      {"G12.4 of 500", format_G(500.0, 12, 4), "   500.0    "},
      {"E15.5 of a small value", format_E(1.234567e-20, 15, 5), "    0.12346E-19"},
      {"E15.5 of a large value", format_E(9.87654321e+30, 15, 5), "    0.98765E+31"},
      {"E15.5 of a negative value", format_E(-42.0, 15, 5), "   -0.42000E+02"},
      {"E10.2 of the machine precision", format_E(8.881784197001252e-16, 10, 2), "  0.89E-15"},
      {"E12.3 with a three-digit exponent drops the letter", format_E(1.5e-120, 12, 3), "   0.150-119"},
      {"E12.3 of 1e98: the largest two-digit exponent", format_E(1e98, 12, 3), "   0.100E+99"},
      {"E12.3 of 1e99: three digits", format_E(1e99, 12, 3), "   0.100+100"},
      {"E12.3 of 9.9996e98 rounds into three digits", format_E(9.9996e98, 12, 3), "   0.100+100"},
      {"E12.3 of -1e99", format_E(-1e99, 12, 3), "  -0.100+100"},
      {"E12.3 of 1e-100: the smallest two-digit exponent", format_E(1e-100, 12, 3), "   0.100E-99"},
      {"E12.3 of 9.9996e-101 rounds into two digits", format_E(9.9996e-101, 12, 3), "   0.100E-99"},
      {"E12.3 of 1e-101: three digits", format_E(1e-101, 12, 3), "   0.100-100"},
      {"E15.5 of zero", format_E(0.0, 15, 5), "    0.00000E+00"},
      {"D15.8 of a small value", format_E(3.0e-9, 15, 8, 'D'), " 0.30000000D-08"},
      {"D15.8 of a large value", format_E(123456789.0, 15, 8, 'D'), " 0.12345679D+09"},
      {"D15.8 of a negative value keeps the 0", format_E(-0.5, 15, 8, 'D'), "-0.50000000D+00"},
      {"D15.5 of a partial chi-square", format_E(12.5, 15, 5, 'D'), "    0.12500D+02"},
      {"F4.1 of 100.0 does not fit", format_F(100.0, 4, 1), "****"},
      {"F12.4 of -0.00004 keeps its sign", format_F(-0.00004, 12, 4), "     -0.0000"},
      {"F12.5 of a negative value", format_F(-2.82842712, 12, 5), "    -2.82843"},
      {"F4.3 of 0.5 drops the leading zero to fit", format_F(0.5, 4, 3), ".500"},
      {"F10.2 rounds", format_F(1234.567, 10, 2), "   1234.57"},
      {"F5.2 of 2.675 rounds once: the double is 2.67499...", format_F(2.675, 5, 2), " 2.67"},
      {"F15.6 of infinity", format_F(inf, 15, 6), "       Infinity"},
      {"F15.6 of NaN", format_F(std::nan(""), 15, 6), "            NaN"},
      {"I4 of a negative integer", format_I(-12, 4), " -12"},
      {"I3 overflow", format_I(1000, 3), "***"},
      {"A10 truncates", format_A("ABCDEFGHIJKL", 10), "ABCDEFGHIJ"},
      {"A6 right-justifies", format_A("AB", 6), "    AB"},
  };
  for (const FieldCase& c : cases) EXPECT_EQ(c.rendered, c.expected) << c.fact;
}

// When values remain after the last field, the layout restarts from its beginning (leading blank
// fields included) on a new line. A record stops at the first data field left without a value, but
// the text before that field is still written. In the last case, 100.0 overflows F4.1 into stars
// inside the row.
TEST(FortranLayout, RecordsFromLayouts) {
  struct Case {
    const char* fact;
    std::string rendered;
    const char* expected;
  };
  const Case cases[] = {
      {"texts, blanks and a G field",
       fortran_format("3X, \"ONE BODY :: \", \" P11 = \", G15.5", {1.5}),
       "   ONE BODY ::  P11 =      1.5000    "},
      {"quoted text with apostrophes and a doubled quote",
       fortran_format("('it''s',1X,I2)", {7}), "it's  7"},
      {"a slash breaks the line", fortran_format("4X,'**',/,4X,'**'", {}), "    **\n    **"},
      {"ten values to a line, each line starting with one blank",
       fortran_format("1X, 10(F4.1)", {1., 2., 3., 4., 5., 6., 7., 8., 9., 1., 2., 3.}),
       "  1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0 1.0\n  2.0 3.0"},
      {"repeat count on a field", fortran_format("2I3", {1, 2}), "  1  2"},
      {"the record ends at the first field without a value",
       fortran_format("'A=',I2,' B=',I2", {5}), "A= 5 B="},
      {"layout reused from its beginning",
       fortran_format("'x',I2", {1, 2, 3}), "x 1\nx 2\nx 3"},
      {"table row of the block report",
       fortran_format("7X,'(',I3,I3,')',2X,F12.4,2X,F10.2,'(',F4.1,')',2X,F10.5",
                      {2, 0, 1234.5678, 1234.5, 100.0, 0.0678}),
       "       (  2  0)     1234.5678     1234.50(****)     0.06780"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.rendered, c.expected) << c.fact;
}

// format may be called many times on one FortranLayout, and each call begins a fresh record, so
// the second line does not continue the first.
TEST(FortranLayout, ParsedOnceWrittenOften) {
  FortranLayout layout("7X,D15.8,2X,'(',I3,I3,')'");
  EXPECT_EQ(layout.format({0.0, 0, 1}), "        0.00000000D+00  (  0  1)");
  EXPECT_EQ(layout.format({-1.0, 2, 1}), "       -0.10000000D+01  (  2  1)");
}

// Each string breaks one rule: a field without its decimal count, an unclosed parenthesis, an
// unclosed quote, an unknown letter, and an X without a count.
TEST(FortranLayout, MalformedLayoutsAreProgrammingErrors) {
  for (const char* bad : {"F12", "(I3", "'open", "Q5", "X"}) EXPECT_THROW(FortranLayout{bad}, std::logic_error) << bad;
}

}  // namespace
}  // namespace u3
