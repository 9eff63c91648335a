// The fixed layouts of the printout, checked to the character.
#include "minuit/session/listing.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <sstream>

namespace minuit {
namespace {

// Runs the given calls on a Listing that writes into a string stream, and returns everything
// printed, newlines included.
std::string printed(const std::function<void(Listing&)>& what) {
  std::ostringstream out;
  Listing p(out);
  what(p);
  return out.str();
}

TEST(Listing, BannersAndListings) {
  struct Case {
    const char* fact;
    std::string text;
    std::string expected;
  };
  // Every expected string is spelled out to the character, so a change of column width anywhere
  // will fail here.
  const Case cases[] = {
      {"start-up line with the machine precision",
       printed([](Listing& p) { p.initialized("96.03 ", Precision::machine()); }),
       "  MINUIT RELEASE 96.03  INITIALIZED.   DIMENSIONS 100/ 50  EPSMAC=  0.89E-15\n"},
      {"data block banner", printed([](Listing& p) { p.block_banner(2); }),
       " " + std::string(75, '*') + "\n" + std::string(26, ' ') + "MINUIT DATA BLOCK NO.   2\n " +
           std::string(75, '*') + "\n"},
      {"title padded to 50 columns and 78 asterisks", printed([](Listing& p) { p.title("Line fit"); }),
       " Line fit" + std::string(42, ' ') + "\n " + std::string(78, '*') + "\n"},
      {"variable parameter without limits",
       printed([](Listing& p) { p.definition_row(1, "Slope     ", Kind::Variable, 1.0, 0.1, 0, 0); }),
       "     1 'Slope     '    1.0000      0.10000         no limits\n"},
      {"constant parameter", printed([](Listing& p) { p.definition_row(4, "Unused    ", Kind::Constant, 7.0, 0, 0, 0); }),
       "     4 'Unused    '    7.0000      constant\n"},
      {"parameter with limits",
       printed([](Listing& p) { p.definition_row(3, "Scale     ", Kind::Limited, 2.0, 0.2, 0.0, 10.0); }),
       "     3 'Scale     '    2.0000      0.20000         0.0000       10.000    \n"},
      {"command echo with a continuation line",
       printed([](Listing& p) { p.echo(7, "MINOS ", {0, 1, 2, 3, 4}); }),
       " **********\n **    7 **MINOS    0.000       1.000       2.000       3.000    \n **********      "
       "   4.000    \n **********\n"},
      {"warning", printed([](Listing& p) { p.warning("PARAM DEF", "STARTING VALUE IS AT LIMIT."); }),
       " MINUIT WARNING IN PARAM DEF\n ============== STARTING VALUE IS AT LIMIT.\n"},
      {"termination", printed([](Listing& p) { p.termination("BY MINUIT COMMAND: EXIT"); }),
       " ..........MINUIT TERMINATED BY MINUIT COMMAND: EXIT\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.fact;
}

TEST(Listing, StatusLines) {
  // EDM 1.2e-8 prints as 0.12E-07 and the value 12.345678 as 12.34568. When the matrix is
  // accurate, dcovar is not printed.
  StatusLine converged{12.345678, "MIGRAD", "CONVERGED", 45, 46, 1.2e-8, 1, MatrixStatus::Accurate, 0.0};
  StatusLine approximate = converged;
  approximate.matrix = MatrixStatus::Approximate;
  // For an approximate matrix, dcovar 0.25 prints as UNCERTAINTY= 25.0% in place of the status
  // text, and the STRATEGY field is narrower.
  approximate.dcovar = 0.25;
  // kUndefined as the value and kBigEdm as the EDM both print as "unknown", and MatrixStatus::None
  // prints NO ERROR MATRIX.
  StatusLine unknown{kUndefined, "PARAMETR", "RESET", 2, 2, kBigEdm, 1, MatrixStatus::None, 1.0};
  const std::string fcn_line = " FCN=   12.34568     FROM MIGRAD    STATUS=CONVERGED     45 CALLS       46 TOTAL\n";
  EXPECT_EQ(printed([&](Listing& p) { p.status_lines(converged); }),
            "\n" + fcn_line + "                     EDM=  0.12E-07    STRATEGY= 1      ERROR MATRIX ACCURATE \n")
      << "an accurate matrix: the matrix status text";
  EXPECT_EQ(printed([&](Listing& p) { p.status_lines(approximate); }),
            "\n" + fcn_line + "                     EDM=  0.12E-07  STRATEGY=1  ERROR MATRIX UNCERTAINTY= 25.0%\n")
      << "an approximate matrix: its uncertainty";
  EXPECT_EQ(printed([&](Listing& p) { p.status_lines(unknown); }),
            "\n FCN= unknown        FROM PARAMETR  STATUS=RESET          2 CALLS        2 TOTAL\n"
            "                     EDM= unknown      STRATEGY= 1      NO ERROR MATRIX       \n")
      << "nothing known yet";
}

TEST(Listing, ParameterTableWithEveryKindOfParameter) {
  ParameterTable table;
  // Lower and upper default to 0, which the rows for unlimited parameters below rely on.
  auto define = [&](int k, const char* name, Kind kind, double value, double lower = 0, double upper = 0) {
    Parameter& p = table[k];
    p.name = name;
    p.kind = kind;
    p.value = value;
    p.lower = lower;
    p.upper = upper;
  };
  define(1, "Slope     ", Kind::Variable, 1.5);
  define(2, "Offset    ", Kind::Limited, 0.25, 0.0, 1.0);
  // A fixed parameter keeps its limits in the table but prints "fixed" where its error would go.
  table[2].fixed = true;
  define(3, "Scale     ", Kind::Limited, 10.0, 0.0, 10.0);
  define(4, "Unused    ", Kind::Constant, 7.0);
  MinimumState s;
  // Only parameters 1 and 3 are free, so internal entries 0 and 1 belong to them. The last entry
  // of each insert matches the error column, 0.10000 and 0.50000.
  s.insert(0, {1.5, 0.0, 2.0, 0.01, 0.1, 0.1});
  // An internal value of pi/2 for limited parameter 3 is what triggers the AT LIMIT warning line
  // under its row.
  s.insert(1, {std::numbers::pi / 2, 0.0, 2.0, -0.01, 0.1, 0.5});
  // The final argument, 4.0, is the ERR DEF printed on the last line.
  const std::string text = printed([&](Listing& p) { p.parameter_table(TableCode::Limits, table, s, 4.0); });
  const std::string expected =
      "\n"
      "  EXT PARAMETER               CURRENT GUESS      PHYSICAL LIMITS       \n"
      "  NO.   NAME        VALUE          ERROR       NEGATIVE      POSITIVE  \n"
      "   1    Slope       1.5000       0.10000    \n"
      "   2    Offset     0.25000         fixed        0.0000        1.0000    \n"
      "   3    Scale       10.000       0.50000        0.0000        10.000    \n"
      "                                 WARNING -   - ABOVE PARAMETER IS AT LIMIT.\n"
      "   4    Unused      7.0000       constant   \n"
      "                               ERR DEF=  4.00    \n";
  EXPECT_EQ(text, expected);
  const std::string derivatives =
      printed([&](Listing& p) { p.parameter_table(TableCode::Derivatives, table, s, 1.0); });
  // In the derivatives table the at-limit mark goes into the derivative column, and the separate
  // warning line is left out.
  EXPECT_NE(derivatives.find("** at limit **"), std::string::npos) << "code 3 marks the derivative column";
  EXPECT_EQ(derivatives.find("WARNING -"), std::string::npos);
}

TEST(Listing, ErrorMatrixAndCorrelations) {
  SymMatrix e(2);
  e.set(0, 0, 1.0);
  e.set(1, 1, 4.0);
  e.set(0, 1, -1.0);
  // Two parameters print as a full matrix in E format, one row per line, with the off-diagonal -1
  // shown in both places.
  EXPECT_EQ(printed([&](Listing& p) { p.external_matrix(e, 2, 1.0); }),
            "\n EXTERNAL ERROR MATRIX.    NDIM=  50    NPAR=  2    ERR DEF=  1.00    \n"
            "  0.100E+01-0.100E+01\n -0.100E+01 0.400E+01\n");
  ParameterTable table;
  // External numbers 2 and 5 label both the rows and the columns, though the state holds only
  // internal entries 0 and 1.
  for (int k : {2, 5}) {
    table[k].name = "P         ";
    table[k].kind = Kind::Variable;
  }
  MinimumState s;
  s.insert(0, {});
  s.insert(1, {});
  s.v = SymMatrix(2);
  s.v.set(0, 0, 1.0);
  s.v.set(1, 1, 4.0);
  s.v.set(0, 1, -1.0);
  // The off-diagonal correlation is -1/sqrt(1 x 4) = -0.5. The GLOBAL column just prints the
  // values passed in.
  EXPECT_EQ(printed([&](Listing& p) { p.correlations(table, s, {0.5, 0.5}); }),
            "\n PARAMETER  CORRELATION COEFFICIENTS  \n       NO.  GLOBAL        2     5\n"
            "        2  0.50000  1.000-0.500\n        5  0.50000 -0.500 1.000\n");
}

TEST(Listing, LargeMatricesPrintTheLowerTriangleWrapped) {
  const int n = 13;
  SymMatrix e(n);
  for (int i = 0; i < n; ++i) e.set(static_cast<std::size_t>(i), static_cast<std::size_t>(i), 1.0);
  // With 13 parameters only the lower triangle is printed, and the notice above confirms it.
  const std::string text = printed([&](Listing& p) { p.external_matrix(e, n, 1.0); });
  EXPECT_NE(text.find(" ELEMENTS ABOVE DIAGONAL ARE NOT PRINTED.\n"), std::string::npos);
  // Row 13 has 13 elements: 11 on one line, 2 on the next.
  EXPECT_NE(text.find("\n  0.000E+00 0.100E+01\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace minuit
