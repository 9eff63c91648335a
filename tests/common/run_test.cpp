/*
 * Tests run_program, which runs a body under a program name and turns the way the body ended into
 * an exit status. It also writes a matching report to standard error: nothing on a normal end, the
 * program name before an InputError's text, and fixed text for memory exhaustion.
 */
#include "common/run.hpp"

#include <gtest/gtest.h>

namespace u3 {
namespace {

TEST(RunProgram, EachEndOfARunHasItsStatusAndReport) {
  struct Case {
    const char* fact;
    std::function<void()> body;
    int status;
    const char* report;
  };
  const Case cases[] = {
      {"a normal end", [] {}, 0, ""},
      {"a stop writes STOP and the message, the status of refused input", [] { stop("LMX > N2, SAYONARA "); },
       kStatusInputError,
       "STOP LMX > N2, SAYONARA \n"},
      {"an input error has a non-zero status", [] { throw InputError("standard input: N: bad"); },
       kStatusInputError, "prog: input error: standard input: N: bad\n"},
      {"an allocation failure", [] { throw std::bad_alloc(); }, kStatusFatal, "Out of memory\n"},
      {"a fatal error as it stands", [] { throw FatalError("Attempt to allocate"); }, kStatusFatal,
       "Attempt to allocate\n"},
  };
  for (const Case& c : cases) {
    // Standard error is captured around each run so its report can be compared.
    testing::internal::CaptureStderr();
    int status = run_program("prog", c.body);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report) << c.fact;
    EXPECT_EQ(status, c.status) << c.fact;
  }
}

}  // namespace
}  // namespace u3
