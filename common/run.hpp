// The two ends of a run that are not a normal end, and the wrapper that turns
// them into what the user sees.
//
// Nothing below a program's main calls exit: a routine that must end the run
// throws one of the exceptions here and main, through run_program, reports it.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace u3 {

// A stop with a message: "STOP " + message on the error stream, status
// kStatusInputError. Every stop ends a run whose input the program refuses
// (lmax > N, a level of the wrong parity), so a script sees it fail.
class Stop : public std::exception {
 public:
  explicit Stop(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

// Malformed, missing or out-of-range input: a one-line report on the error
// stream and a non-zero status. The message names the source, the line and
// the item at fault.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Any other fatal condition (an allocation that cannot be made): the message
// as it stands on the error stream and a non-zero status.
class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An output that cannot be written (a full device, a closed pipe): a
// one-line report on the error stream naming the output and the system's
// reason, and a non-zero status.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] inline void stop(std::string message) { throw Stop(std::move(message)); }

// Exit statuses of the ends of a run: refused input (an input error or a
// stop) and every other failure.
inline constexpr int kStatusInputError = 2;
inline constexpr int kStatusFatal = 1;

// run_program — the ends of a run around the body of a program's main.
//
//   program  in  its name, for the reports.
//   body     in  the program's work, reading std::cin and writing std::cout.
//
// Runs the body with the standard streams of StandardStreams
// (common/files.hpp) installed and returns the status of its end: 0 after a
// normal end, kStatusInputError after a stop ("STOP " + message on the error
// stream) or an input error ("name: input error: " + message), kStatusFatal
// after an output error ("name: output error: " + message), a
// fatal error (the message as it stands) or an exhausted allocation ("Out of
// memory"). Standard output is flushed at the end, before any report goes to
// the error stream; a write that fails there is reported after the report of
// the end, and a run that ended well then ends with kStatusFatal.
int run_program(std::string_view program, const std::function<void()>& body);

// What a program that takes no argument says of itself when asked.
struct Program {
  std::string_view name;   // "u3fit"
  std::string_view input;  // what follows the name on the usage line: "< commands"
  std::string_view about;  // lines, each ending in '\n': how it reads its input and what it writes
};

// version_line — what --version prints for the program `name`, without the
// line end: "name (u3bend) version".
std::string version_line(std::string_view name);

// run_program — the whole main of a program that takes no argument.
//
//   program     in  its name and usage text.
//   argc, argv  in  main's arguments; argv[1 … argc − 1] are the ones given.
//   body        in  the program's work.
//
// Without arguments, run_program(program.name, body). The single argument
// --help writes the usage text on standard output and --version the
// version, status 0 (through the same ends of a run: an output that cannot
// be written is reported); any other argument writes "name: no argument is
// used ('arg' given)" and the usage text on the error stream, status
// kStatusInputError, and runs nothing.
int run_program(const Program& program, int argc, const char* const argv[], const std::function<void()>& body);

}  // namespace u3
