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

// A stop with a message: "STOP " + message on the error stream, status 0.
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

[[noreturn]] inline void stop(std::string message) { throw Stop(std::move(message)); }

// Exit statuses of the ends of a run.
inline constexpr int kStatusInputError = 2;
inline constexpr int kStatusFatal = 1;

// Runs the body of a program and returns its exit status: 0 after a normal
// end or a stop, kStatusInputError after an input error, kStatusFatal after a
// fatal error or an exhausted allocation. Standard output is flushed before
// any report goes to the error stream.
int run_program(std::string_view program, const std::function<void()>& body);

}  // namespace u3
