// The files the programs read, hostile as the system can make them: files
// that open but cannot be read, endless input, and names longer than any
// fixed field. Each run ends within its bound with an input error that names
// the file (in full), the line where there is one, and the system's reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/hostile/hostile.hpp"

namespace u3::test {
namespace {

// The linear example's configuration with another levels file.
std::string configuration_naming(const std::string& dtfl) {
  return "&inp0 bent=F, dtfl='" + dtfl + "' /\n&inp1 n2=40, lmax=4, vmax=10, eminl=F /\n&inp2 iprint=0 /\n";
}

struct Case {
  const char* fact;
  const char* program;
  const char* path;
  void (*prepare)(const TempDir&);
  std::string input;
  Launch launch;
  std::string report;  // a part of the input error's report
};

const std::string kFitCommands = "one evaluation\n1 'P11' 640.0 10.0\n\nCALL FCN 3\nEXIT\n";
const std::string kFive = "10\n0\n1\n1.0\n0.5\n";

void no_files(const TempDir&) {}
void b_state(const TempDir& dir) { dir.write("b.st", "4 1 2\n0.6\n0.8\n"); }
void configuration_is_a_directory(const TempDir& dir) {
  write_example(dir);
  std::filesystem::remove(dir.path() / "minuit_u3_fit.inp");
  std::filesystem::create_directory(dir.path() / "minuit_u3_fit.inp");
}
void configuration_cannot_be_read(const TempDir& dir) {
  write_example(dir);
  std::filesystem::remove(dir.path() / "minuit_u3_fit.inp");
  std::filesystem::create_symlink("/proc/self/mem", dir.path() / "minuit_u3_fit.inp");
}
void levels_is_a_directory(const TempDir& dir) {
  write_example(dir);
  std::filesystem::remove(dir.path() / "levels.dat");
  std::filesystem::create_directory(dir.path() / "levels.dat");
}
void levels_cannot_be_read(const TempDir& dir) { dir.write("minuit_u3_fit.inp", configuration_naming("/proc/self/mem")); }
void levels_endless(const TempDir& dir) { dir.write("minuit_u3_fit.inp", configuration_naming("/dev/zero")); }
void configuration_endless(const TempDir& dir) {
  write_example(dir);
  std::filesystem::remove(dir.path() / "minuit_u3_fit.inp");
  std::filesystem::create_symlink("/dev/zero", dir.path() / "minuit_u3_fit.inp");
}

TEST(HostileInput, FilesThatCannotBeReadAreInputErrors) {
  const Case kCases[] = {
      {"the fit configuration is a directory", "u3fit", U3FIT, configuration_is_a_directory, kFitCommands, {},
       "file 'minuit_u3_fit.inp': cannot be opened (Is a directory)"},
      {"the fit configuration fails to read (EIO)", "u3fit", U3FIT, configuration_cannot_be_read, kFitCommands, {},
       "file 'minuit_u3_fit.inp': cannot be read (Input/output error)"},
      {"the levels file is a directory", "u3fit", U3FIT, levels_is_a_directory, kFitCommands, {},
       "file 'levels.dat': cannot be opened (Is a directory)"},
      {"the levels file fails to read (EIO)", "u3fit", U3FIT, levels_cannot_be_read, kFitCommands, {},
       "file '/proc/self/mem': cannot be read (Input/output error)"},
      {"a state file is a directory", "linestrength", LINESTRENGTH, b_state, ". b.st\n", {},
       "file '.': cannot be opened (Is a directory)"},
      {"a state file fails to read (EIO)", "linestrength", LINESTRENGTH, b_state, "'/proc/self/mem' b.st\n", {},
       "file '/proc/self/mem': cannot be read (Input/output error)"},
      {"the command stream is a directory", "u3fit", U3FIT, write_example, "", {.stdin_path = "/"},
       "standard input: cannot be read (Is a directory)"},
      {"standard input is a directory", "u3levels", U3LEVELS, no_files, "", {.stdin_path = "/"},
       "standard input: cannot be read (Is a directory)"},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    c.prepare(dir);
    const ProcessResult r = run_process(c.path, c.input, dir.path(), kRunBound, c.launch);
    ASSERT_FALSE(r.timed_out) << c.fact;
    ASSERT_FALSE(r.signaled) << c.fact << "\n" << r.err;
    expect_input_error_report(r, c.program, c.report, c.fact);
  }
}

TEST(HostileInput, EndlessInputIsRefusedAtTheBoundOfALine) {
  const std::string too_long = "line 1: the line is longer than 1048576 characters";
  const Case kCases[] = {
      {"u3fit's command stream", "u3fit", U3FIT, write_example, "", {.stdin_path = "/dev/zero"},
       "standard input, " + too_long},
      {"the fit configuration", "u3fit", U3FIT, configuration_endless, kFitCommands, {},
       "file 'minuit_u3_fit.inp', " + too_long},
      {"the levels file", "u3fit", U3FIT, levels_endless, kFitCommands, {}, "file '/dev/zero', " + too_long},
      {"the five values", "u3levels", U3LEVELS, no_files, "", {.stdin_path = "/dev/zero"},
       "standard input, " + too_long},
      {"the five values", "u3states", U3STATES, no_files, "", {.stdin_path = "/dev/zero"},
       "standard input, " + too_long},
      {"the five values", "u3tridiag", U3TRIDIAG, no_files, "", {.stdin_path = "/dev/zero"},
       "standard input, " + too_long},
      {"the state-file names", "linestrength", LINESTRENGTH, no_files, "", {.stdin_path = "/dev/zero"},
       "standard input, " + too_long},
      {"a state file", "linestrength", LINESTRENGTH, b_state, "'/dev/zero' b.st\n", {}, "file '/dev/zero', " + too_long},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    c.prepare(dir);
    const ProcessResult r = run_process(c.path, c.input, dir.path(), kRunBound, c.launch);
    const std::string fact = std::string(c.program) + ", " + c.fact;
    ASSERT_FALSE(r.timed_out) << fact;
    ASSERT_FALSE(r.signaled) << fact << "\n" << r.err;
    expect_input_error_report(r, c.program, c.report, fact);
  }
}

// A name is used whole: one whose first 64 (state files) or 30 (dtfl)
// characters name another, existing file does not read that file.
TEST(HostileInput, LongFileNamesAreUsedWhole) {
  const std::string state64(64, 's'), levels30(30, 'v');
  const std::string state67 = state64 + ".st", levels34 = levels30 + ".dat";
  TempDir dir;
  write_example(dir);
  dir.write(levels30, example_file("levels.dat"));
  dir.write(state64, "4 0 3\n0.6\n0.0\n0.8\n");
  b_state(dir);

  const ProcessResult state = run_process(LINESTRENGTH, state67 + " b.st\n", dir.path(), kRunBound);
  expect_input_error_report(state, "linestrength",
                            "file '" + state67 + "': cannot be opened (No such file or directory)", "a state file");

  dir.write("minuit_u3_fit.inp", configuration_naming(levels34));
  const ProcessResult levels = run_process(U3FIT, kFitCommands, dir.path(), kRunBound);
  expect_input_error_report(levels, "u3fit", "file '" + levels34 + "': cannot be opened (No such file or directory)",
                            "the levels file");
}

}  // namespace
}  // namespace u3::test
