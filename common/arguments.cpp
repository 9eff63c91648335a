/*
 * Reads command-line option values one at a time: value takes the next argument, integer and real
 * parse it with parse_int32 and parse_double, and every fault goes through fail, which throws
 * InputError naming the option with the help hint.
 */
#include "common/arguments.hpp"

#include <utility>

#include "common/numbers.hpp"
#include "common/printable.hpp"
#include "common/run.hpp"

namespace u3 {

void command_line_error(const std::string& program, const std::string& what) {
  throw InputError("command line: " + what + " (" + program + " --help shows the usage)");
}

Arguments::Arguments(const std::vector<std::string>& arguments, std::string program)
    : a_(arguments), program_(std::move(program)) {}

const std::string& Arguments::value(const std::string& option) {
  // Checked first, so an option at the end of the line is reported by name instead of reading past
  // the arguments.
  if (done()) fail(option + " needs a value");
  return next();
}

int Arguments::integer(const std::string& option) {
  const std::string& text = value(option);
  const ParsedInt r = parse_int32(text);
  if (r.problem != NumberProblem::None) fail(option + ": '" + shown(text) + "' is " + describe(r.problem, true));
  return r.value;
}

int Arguments::integer(const std::string& option, int lowest) {
  const int v = integer(option);
  // With lowest 1 and the value 0 the message reads "option: 0 is below 1".
  if (v < lowest) fail(option + ": " + std::to_string(v) + " is below " + std::to_string(lowest));
  return v;
}

double Arguments::real(const std::string& option) {
  const std::string& text = value(option);
  const ParsedReal<double> r = parse_double(text);
  if (r.problem != NumberProblem::None) fail(option + ": '" + shown(text) + "' is " + describe(r.problem, false));
  return r.value;
}

std::string Arguments::shown(const std::string& text) { return printable(text, kQuotedLength); }

}  // namespace u3
