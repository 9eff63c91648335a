// Cracking of command records and parameter definitions.
#include "minuit/records/command_reader.hpp"

#include <gtest/gtest.h>

namespace minuit {
namespace {

// A cracked word keeps a trailing blank after each word. In the 20-character case, 10 letters, one
// blank and 9 letters fill the limit, so the T and UVW are dropped.
TEST(CommandReader, CracksWordsAndNumbers) {
  struct Case {
    const char* fact;
    const char* text;
    const char* word;
    std::vector<double> args;
  };
  const Case cases[] = {
      {"a bare command", "MIGRAD", "MIGRAD ", {}},
      {"two arguments separated by blanks", "MIGRAD 1000 0.01", "MIGRAD ", {1000, 0.01}},
      {"words before the first number join with single blanks", "SET   PRINT  -1", "SET PRINT ", {-1}},
      {"a comma separates like blanks", "MINOS 100,1,2", "MINOS ", {100, 1, 2}},
      {"two commas give an empty field read as 0", "MIGRAD ,,0.5", "MIGRAD ", {0, 0.5}},
      {"a D exponent", "SET ERR 1D0", "SET ERR ", {1.0}},
      {"a leading point is numeric", "SET EPS .5E-10", "SET EPS ", {0.5e-10}},
      {"the command word is cut at 20 characters", "ABCDEFGHIJ KLMNOPQRST UVW 1", "ABCDEFGHIJ KLMNOPQRS", {1}},
      {"a blank record", "", "", {}},
  };
  for (const Case& c : cases) {
    const CrackedCommand r = crack(c.text);
    EXPECT_EQ(r.word, c.word) << c.fact;
    EXPECT_EQ(r.args, c.args) << c.fact;
    EXPECT_FALSE(r.error) << c.fact;
  }
}

// The diagnostic quotes the offending field. read_command upper-cases the text first, then adds a
// final line and marks the record Unreadable.
TEST(CommandReader, AWordAfterANumberIsAFormatError) {
  const CrackedCommand r = crack("MIGRAD 100 FAST");
  EXPECT_TRUE(r.error);
  ASSERT_FALSE(r.diagnostics.empty());
  EXPECT_EQ(r.diagnostics[0], " FORMAT ERROR IN NUMERIC FIELD: \"FAST\"");
  const CommandRecord rec = read_command("migrad 100 fast");
  EXPECT_EQ(rec.kind, RecordKind::Unreadable);
  EXPECT_EQ(rec.command.diagnostics.back(), " COMMAND CANNOT BE INTERPRETED");
}

TEST(CommandReader, AtMostThirtyArguments) {
  std::string text = "FIX";
  // Twenty-four numbers after the word fit within the field limit, so every one is kept.
  for (int i = 1; i <= 24; ++i) text += " " + std::to_string(i);
  const CrackedCommand r = crack(text);
  EXPECT_EQ(r.args.size(), 24u);
  // This record has 26 numbers, so the word plus 26 makes 27 fields. Only 25 fields are read,
  // which leaves 24 arguments.
  std::string many = "FIX 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26";
  EXPECT_EQ(crack(many).args.size(), 24u) << "at most 25 fields per record, the word included";
}

TEST(CommandReader, RecordsTheReaderHandlesItself) {
  struct Case {
    const char* text;
    RecordKind kind;
  };
  // SET TITLE with two blanks between the words is expected to be an ordinary Command and not
  // SetTitle, so recognition depends on the spacing as typed. SET PRINT falls through to Command
  // as well.
  const Case cases[] = {
      {"PARAMETERS", RecordKind::Parameters},   {"  par", RecordKind::Parameters},
      {"SET TITLE", RecordKind::SetTitle},      {"set input 7", RecordKind::SetInput},
      {"SET COVARIANCE 2", RecordKind::SetCovariance}, {"SET  TITLE", RecordKind::Command},
      {"SET PRINT 2", RecordKind::Command},
  };
  for (const Case& c : cases) EXPECT_EQ(read_command(c.text).kind, c.kind) << c.text;
  EXPECT_EQ(read_command("  hesse  ").command.word, "HESSE ") << "leading blanks skipped, upper case";
  EXPECT_EQ(read_command("SET TITLE 'Ab'").kind, RecordKind::SetTitle);
}

// Blanks inside a field are ignored, so "1 2" reads as 12, while an empty or blank field gives 0.
// Text, a second point, NaN and an exponent that overflows a double all give no value.
TEST(CommandReader, NumericFields) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"", 0.0},       {"   ", 0.0},     {"1 2", 12.0},  {"-3.5", -3.5},  {"1.5E2", 150.0},
      {"2d-1", 0.2},   {"+.25", 0.25},   {"abc", std::nullopt}, {"1.2.3", std::nullopt}, {"NaN", std::nullopt},
      {"1e999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_numeric_field(c.text), c.value) << "'" << c.text << "'";
}

TEST(DefinitionReader, FreeAndFixedFormats) {
  struct Case {
    const char* fact;
    const char* record;
    Definition::Kind kind;
    int number;
    const char* name;
    double value, step, lower, upper;
  };
  using K = Definition::Kind;
  // Quoted names mark the free-format cases. In fixed columns each field is 10 wide, so "
  // 3" is the number, "Scale     " the name, and "1 0       " reads as 10 once its blank is
  // dropped. A sign after a mantissa starts the exponent: "1.5+1" is 15, "2-2" is 0.02 and "-1-1"
  // is -0.1. A word before the values is skipped, and the next number becomes the value.
  const Case cases[] = {
      {"free format, all fields", " 3 'Scale' 2.0 0.2 0.0 10.0", K::Define, 3, "Scale     ", 2, 0.2, 0, 10},
      {"free format, commas", "4,'Off',1.5,0.1", K::Define, 4, "Off       ", 1.5, 0.1, 0, 0},
      {"free format, nothing after the name", "7 'Unused'", K::Define, 7, "Unused    ", 0, 0, 0, 0},
      {"an empty name becomes PARAM and the number", " 12 '' 1 1", K::Define, 12, "PARAM 12  ", 1, 1, 0, 0},
      {"a long name is cut to 10 characters", "1 'ABCDEFGHIJKLM' 1 1", K::Define, 1, "ABCDEFGHIJ", 1, 1, 0, 0},
      {"the number is truncated", "2.7 'X' 1 1", K::Define, 2, "X         ", 1, 1, 0, 0},
      {"a free-format number 0 ends the list", "0 'X' 1 1", K::End, 0, "", 0, 0, 0, 0},
      {"a negative number ends the list", "-1 'X' 1 1", K::End, 0, "", 0, 0, 0, 0},
      {"fixed columns", "         3Scale            2.0       0.2       0.0      10.0", K::Define, 3,
       "Scale     ", 2, 0.2, 0, 10},
      {"fixed columns, the name keeps leading blanks", "         1  Slope          1.0        .5", K::Define, 1,
       "  Slope   ", 1.0, 0.5, 0, 0},
      {"fixed columns, blanks inside a number are ignored", "1 0       X         1 5                2", K::Define,
       10, "X         ", 15, 2, 0, 0},
      {"a blank record ends the list", "", K::End, 0, "", 0, 0, 0, 0},
      {"blanks only end the list", "        ", K::End, 0, "", 0, 0, 0, 0},
      {"a command where a definition is expected", "MIGRAD", K::Error, 0, "", 0, 0, 0, 0},
      {"a word before the values is no value", "1 'A' one 0.1", K::Define, 1, "A         ", 0.1, 0, 0, 0},
      {"a word among the values", "1 'A' 0.1 one", K::Error, 0, "", 0, 0, 0, 0},
      {"a bad number in free format", "x1 'A' 1 0.1", K::Error, 0, "", 0, 0, 0, 0},
      {"values after the fourth are not read", "1 'A' 1 2 3 4 5", K::Define, 1, "A         ", 1, 2, 3, 4},
      {"exponents without their letter", "1 'A' 1.5+1 2-2 -1-1 +4", K::Define, 1, "A         ", 15, 0.02, -0.1, 4},
  };
  for (const Case& c : cases) {
    const Definition d = read_definition(c.record);
    EXPECT_EQ(d.kind, c.kind) << c.fact;
    // Each Error result must say what went wrong, whatever case produced it.
    if (d.kind == K::Error) {
      EXPECT_FALSE(d.problem.empty()) << c.fact << ": says what is wrong";
    }
    // The number, name and values are only meaningful for a Define, so End and Error cases stop
    // after the kind check.
    if (c.kind != K::Define) continue;
    EXPECT_EQ(d.number, c.number) << c.fact;
    EXPECT_EQ(d.name, c.name) << c.fact;
    EXPECT_EQ(d.value, c.value) << c.fact;
    EXPECT_EQ(d.step, c.step) << c.fact;
    EXPECT_EQ(d.lower, c.lower) << c.fact;
    EXPECT_EQ(d.upper, c.upper) << c.fact;
  }
}

}  // namespace
}  // namespace minuit
