// A program's command line, read option by option: each value taken and
// checked as the option asks for it, every fault one line naming the option.
#pragma once

#include <string>
#include <vector>

namespace u3 {

// command_line_error — throws InputError "command line: WHAT (PROGRAM --help
// shows the usage)".
[[noreturn]] void command_line_error(const std::string& program, const std::string& what);

class Arguments {
 public:
  // arguments[0] is the program's own name and is passed over; `program`
  // names it in the messages.
  Arguments(const std::vector<std::string>& arguments, std::string program);

  bool done() const { return i_ >= a_.size(); }
  const std::string& next() { return a_[i_++]; }
  // The value that follows `option`; its absence is an error.
  const std::string& value(const std::string& option);
  // The value as an integer of 32 bits, as a finite real.
  int integer(const std::string& option);
  double real(const std::string& option);
  // An integer of at least `lowest`.
  int integer(const std::string& option, int lowest);
  [[noreturn]] void fail(const std::string& what) const { command_line_error(program_, what); }

  // An argument as it may stand in the one-line report.
  static std::string shown(const std::string& text);

 private:
  const std::vector<std::string>& a_;
  std::string program_;
  std::size_t i_ = 1;
};

}  // namespace u3
