// Helpers shared by the test folders: what a routine prints, on its own
// stream or on standard output and the error stream, and input errors
// expected with a text.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/print_level.hpp"
#include "common/run.hpp"

namespace u3::testing_support {

// A stream that drops what is written to it.
inline std::ostream& dropped() {
  static std::ostream none(nullptr);
  return none;
}

// The Printout of the calls whose printing is not under test: print level 0,
// every line dropped.
inline const Printout kQuiet(0, dropped());

// What body prints through a Printout of print level graf.
inline std::string printed_at(int graf, const std::function<void(Printout)>& body) {
  std::ostringstream out;
  body(Printout(graf, out));
  return out.str();
}

// Standard output and the error stream of a body; both captures end even
// when the body throws, and the exception goes on.
struct Captured {
  std::string out, err;
};
inline Captured capture(const std::function<void()>& body) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Captured c;
  try {
    body();
  } catch (...) {
    std::cout.flush();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    throw;
  }
  std::cout.flush();
  c.out = testing::internal::GetCapturedStdout();
  c.err = testing::internal::GetCapturedStderr();
  return c;
}

// Standard output of a body.
inline std::string stdout_of(const std::function<void()>& body) { return capture(body).out; }

// Expects body to throw InputError with every one of parts in its message.
inline void expect_input_error(const std::function<void()>& body, const std::vector<std::string>& parts,
                               const std::string& fact) {
  try {
    body();
    ADD_FAILURE() << fact << ": no input error";
  } catch (const InputError& e) {
    const std::string message = e.what();
    for (const std::string& part : parts)
      EXPECT_NE(message.find(part), std::string::npos) << fact << ": '" << part << "' not in: " << message;
  }
}
inline void expect_input_error(const std::function<void()>& body, const std::string& text, const std::string& fact) {
  expect_input_error(body, std::vector<std::string>{text}, fact);
}

}  // namespace u3::testing_support
