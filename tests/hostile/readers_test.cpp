// Numbers that do not fit, in every reader of the system: an integer beyond
// the 32-bit range, a real beyond the range of its type, and NaN or an
// infinity written as text are refused with a report that names the item,
// never wrapped, saturated or passed on.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/run.hpp"
#include "fit/experimental_levels.hpp"
#include "fit/fit_configuration.hpp"
#include "linestrength/read_state.hpp"
#include "minuit/records/command_reader.hpp"
#include "model/model_input.hpp"

namespace u3::test {
namespace {

// A reader fed a text: its refusal, or "" when it accepts the text.
using Reader = std::function<std::string(const std::string&)>;

// Turns a function that reads from a stream into a Reader: the text goes into an istringstream, an
// InputError gives its what() text, and a read that returns gives ""; any other exception passes
// out of the Reader and fails the test.
template <class Read>
Reader refusal_of(Read read) {
  return [read](const std::string& text) -> std::string {
    std::istringstream in(text);
    try {
      read(in);
    } catch (const InputError& error) {
      return error.what();
    }
    return "";
  };
}

// The values read are discarded; only whether the reader throws, and what it says, is kept.
const Reader kModelInput = refusal_of([](std::istream& in) { model::read_model_input(in, "standard input"); });
const Reader kFitConfiguration =
    refusal_of([](std::istream& in) { read_fit_configuration(in, "minuit_u3_fit.inp"); });
// The table, pointers and warnings filled by rdxenru3 are discarded; Printout(0) and the numeric
// arguments stay fixed across the level cases, so only the text varies.
const Reader kLevels = refusal_of([](std::istream& in) {
  std::vector<exp_level> table;
  std::vector<int> lxpoin;
  LevelsWarned warned;
  rdxenru3(true, "levels.dat", in, 40, 4, 10, table, lxpoin, warned, Printout(0));
});
// read_state fills N, l, dim and state through references; they are left unused here.
const Reader kStateFile = refusal_of([](std::istream& in) {
  int N, l, dim;
  ExtendedVector state;
  read_state(in, "file 'x.st'", N, l, dim, state);
});
// A refusal here is a Definition of kind Error carrying its problem text; any other kind counts as
// accepted.
const Reader kParameterDefinition = [](const std::string& text) {
  const minuit::Definition d = minuit::read_definition(text);
  return d.kind == minuit::Definition::Kind::Error ? d.problem : std::string();
};
// Only an Unreadable record is a refusal: its diagnostics are joined with no separator, so a
// case's report must lie within one line or span a join exactly; any other kind gives "".
const Reader kCommand = [](const std::string& text) {
  const minuit::CommandRecord r = minuit::read_command(text);
  std::string report;
  if (r.kind == minuit::RecordKind::Unreadable)
    for (const std::string& line : r.command.diagnostics) report += line;
  return report;
};

struct Case {
  const char* fact;
  // Points at one of the Readers above, so the table shares them rather than holding a
  // std::function each.
  const Reader* reader;
  std::string text;
  std::string report;  // a part of the refusal; "" when the text is accepted
};

const std::string kInp0 = "&inp0 bent=F, dtfl='levels.dat' /\n";
const std::string kInp2 = "&inp2 /\n";

// Cases with an empty report are the edges that must be accepted: the 32-bit extremes, and a
// component too large for double but within the extended range.
const Case kCases[] = {
    // The five values of the model programs.
    {"N beyond 32 bits", &kModelInput, "4294967296\n0\n1\n1\n0.5\n", "line 1: N"},
    {"the option below the 32-bit range", &kModelInput, "10\n0\n-2147483649\n1\n0.5\n", "line 3"},
    {"eps beyond the double range", &kModelInput, "10\n0\n1\n-1.8D308\n0.5\n", "line 4: eps"},
    {"eps written as NaN", &kModelInput, "10\n0\n1\nnan\n0.5\n", "line 4: eps"},
    {"xi written as Infinity", &kModelInput, "10\n0\n1\n1\n+Infinity\n", "line 5: xi"},
    {"the 32-bit extremes fit", &kModelInput, "2147483647\n-2147483648\n1\n1.7976931348623157e308\n4.9e-324\n",
     ""},
    // The fit configuration (integers only).
    {"n2 beyond 32 bits", &kFitConfiguration,
     kInp0 + "&inp1 n2=2147483648, lmax=1, vmax=4, eminl=F /\n" + kInp2, "line 2: n2"},
    {"vmax below the 32-bit range", &kFitConfiguration,
     kInp0 + "&inp1 n2=10, lmax=1, vmax=-99999999999, eminl=F /\n" + kInp2, "line 2: vmax"},
    {"iprint written as NaN", &kFitConfiguration,
     kInp0 + "&inp1 n2=10, lmax=1, vmax=4, eminl=F /\n&inp2 iprint=NaN /\n", "line 3: iprint"},
    {"lmax written as Inf", &kFitConfiguration, kInp0 + "&inp1 n2=10, lmax=Inf, vmax=4, eminl=F /\n" + kInp2,
     "line 2: lmax"},
    // The experimental levels.
    {"a count beyond 32 bits", &kLevels, "4294967297\n0.0 0.0 0 0\n", "line 1"},
    {"a label beyond 32 bits", &kLevels, "1\n0.0 0.0 0 4294967296\n", "line 2"},
    {"an energy beyond the double range", &kLevels, "1\n1e309 0.0 0 0\n", "line 2"},
    {"an error written as NaN", &kLevels, "1\n0.0 NaN 0 0\n", "line 2"},
    {"an energy written as -Inf", &kLevels, "1\n-Inf 0.1 0 0\n", "line 2"},
    // State files.
    {"N beyond 32 bits", &kStateFile, "4294967300 0 1\n1\n", "line 1: N"},
    {"dim beyond 32 bits", &kStateFile, "4 0 8589934595\n1\n", "line 1: dim"},
    {"a component beyond the extended range", &kStateFile, "4 0 3\n1\n1e4933\n0\n", "line 3"},
    {"a component written as NaN", &kStateFile, "4 0 3\n1\n0\nNaN\n", "line 4"},
    {"a component written as inf", &kStateFile, "4 0 3\ninf\n0\n0\n", "line 2"},
    {"a component beyond double but within the extended range", &kStateFile, "4 0 3\n1e4000\n0\n-1e-4000\n", ""},
    // The minimiser's parameter definitions, both formats.
    {"a parameter number beyond 32 bits", &kParameterDefinition, "4294967297 'a' 1 1", "out of range"},
    {"a value beyond the double range", &kParameterDefinition, "1 'a' 1e309 1", "not a number"},
    {"a step written as NaN", &kParameterDefinition, "1 'a' 1 NaN", "not a number"},
    {"a limit written as Inf", &kParameterDefinition, "1 'a' 1 1 0 Inf", "not a number"},
    {"a fixed-column number beyond 32 bits", &kParameterDefinition, "9999999999a                  1         1",
     "out of range"},
    {"a fixed-column value beyond the double range", &kParameterDefinition, "1         a             1D400  1",
     "value (columns 21-30)"},
    // The minimiser's commands.
    {"an argument beyond the double range", &kCommand, "SET ERR 1e400", "FORMAT ERROR IN NUMERIC FIELD: \"1E400\""},
    {"an argument written as -NaN", &kCommand, "MIGRAD 100 -NaN", "FORMAT ERROR IN NUMERIC FIELD: \"-NAN\""},
};

TEST(HostileInput, EveryReaderRefusesNumbersThatDoNotFit) {
  for (const Case& c : kCases) {
    const std::string refusal = (*c.reader)(c.text);
    // An empty report asks for acceptance, so any refusal fails; otherwise the report need only be
    // a part of the refusal, which lets it name the line and item without the whole wording.
    if (c.report.empty()) {
      EXPECT_EQ(refusal, "") << c.fact;
    } else {
      EXPECT_NE(refusal.find(c.report), std::string::npos) << c.fact << ": \"" << refusal << "\"";
    }
  }
}

}  // namespace
}  // namespace u3::test
