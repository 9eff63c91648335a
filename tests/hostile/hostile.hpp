// What every run of a program on hostile input must show, whatever the
// input: it ends by itself (no hang, no signal) in one of the three ends of
// a run, and prints nothing but finite numbers on standard output.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/numbers.hpp"
#include "common/run.hpp"
#include "tests/run_process.hpp"

namespace u3::test {

// Long enough for a sanitized build on a busy machine; the runs take
// milliseconds when they behave.
inline constexpr double kRunBound = 30.0;

enum class End { Normal, Stop, InputError };

// The texts every standard-output word must be: finite numbers, or the
// separator line of u3levels.
inline bool only_finite_numbers(const std::string& out) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line == "####################################") continue;
    std::istringstream words(line);
    for (std::string word; words >> word;)
      if (parse_double(word).problem != NumberProblem::None) return false;
  }
  return true;
}

// An input error: its status and a one-line printable report on the error
// stream that holds `report` (the file, the line, the item).
inline void expect_input_error_report(const ProcessResult& r, const std::string& program, const std::string& report,
                                      const std::string& fact) {
  EXPECT_EQ(r.status, kStatusInputError) << fact;
  EXPECT_EQ(r.err.rfind(program + ": input error: ", 0), 0u) << fact << ": " << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << fact << ": the report is one line: " << r.err;
  EXPECT_NE(r.err.find(report), std::string::npos) << fact << ": " << r.err;
  for (char c : r.err.substr(0, r.err.size() - 1))
    EXPECT_TRUE(c >= 32 && c < 127) << fact << ": an unprintable byte " << int(c) << " in " << r.err;
}

// Checks the end of a run. For a stop, `report` is the message after
// "STOP "; for an input error, a part the report must hold (the item).
inline void expect_end(const ProcessResult& r, const std::string& program, End end, const std::string& report,
                       const std::string& fact) {
  ASSERT_FALSE(r.timed_out) << fact << ": no end within " << kRunBound << " s";
  ASSERT_FALSE(r.signaled) << fact << ": killed by signal " << r.status - 128 << "\n" << r.err;
  switch (end) {
    case End::Normal:
      EXPECT_EQ(r.status, 0) << fact << ": " << r.err;
      EXPECT_EQ(r.err, "") << fact;
      EXPECT_NE(r.out, "") << fact;
      EXPECT_TRUE(only_finite_numbers(r.out)) << fact << ": " << r.out.substr(0, 400);
      break;
    case End::Stop:
      // A stop refuses the input: a script must not take it for success.
      EXPECT_EQ(r.status, kStatusInputError) << fact;
      EXPECT_EQ(r.err, "STOP " + report + "\n") << fact;
      EXPECT_EQ(r.out, "") << fact;
      break;
    case End::InputError:
      expect_input_error_report(r, program, report, fact);
      EXPECT_EQ(r.out, "") << fact;
      break;
  }
}

#ifdef U3_SOURCE_DIR
// A file of the linear fit example.
inline std::string example_file(const std::string& name) {
  std::ifstream in(std::filesystem::path(U3_SOURCE_DIR) / "examples" / "fit-linear" / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A working directory holding the linear example's fit files.
inline void write_example(const TempDir& dir) {
  for (const char* f : {"minuit_u3_fit.inp", "levels.dat"}) dir.write(f, example_file(f));
}
#endif

}  // namespace u3::test
