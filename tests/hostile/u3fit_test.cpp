// u3fit on hostile input: the linear example's command stream cut at every
// line and inside every line, and fit files that are missing or hold numbers
// that do not fit. Each run ends by itself within its bound with the
// documented status and report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/hostile/hostile.hpp"

namespace u3::test {
namespace {

std::string example_file(const std::string& name) {
  std::ifstream in(std::filesystem::path(U3_SOURCE_DIR) / "examples" / "fit-linear" / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A working directory holding the linear example's fit files.
void write_example(const TempDir& dir) {
  for (const char* f : {"minuit_u3_fit.inp", "levels.dat"}) dir.write(f, example_file(f));
}

// Every ending through the minimiser, whatever the reason, is its
// termination line and status 0.
void expect_minimiser_end(const ProcessResult& r, const std::string& fact) {
  ASSERT_FALSE(r.timed_out) << fact << ": no end within " << kRunBound << " s";
  ASSERT_FALSE(r.signaled) << fact << ": killed by signal " << r.status - 128 << "\n" << r.err;
  EXPECT_EQ(r.status, 0) << fact << ": " << r.err;
  EXPECT_EQ(r.err, "") << fact;
  EXPECT_NE(r.out.find(" ..........MINUIT TERMINATED"), std::string::npos) << fact;
}

TEST(HostileInput, U3fitCommandStreamCutAnywhereEndsTheRun) {
  const std::string commands = example_file("commands.txt");
  ASSERT_FALSE(commands.empty());
  std::vector<std::string> lines;
  {
    std::istringstream in(commands);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  TempDir dir;
  write_example(dir);
  std::string head;  // the first k lines
  for (std::size_t k = 0; k <= lines.size(); ++k) {
    expect_minimiser_end(run_process(U3FIT, head, dir.path(), kRunBound), "cut after line " + std::to_string(k));
    if (k == lines.size()) break;
    // Inside line k + 1, without a final line end.
    const std::string& next = lines[k];
    expect_minimiser_end(run_process(U3FIT, head + next.substr(0, next.size() / 2), dir.path(), kRunBound),
                         "cut inside line " + std::to_string(k + 1) + ": " + next.substr(0, next.size() / 2));
    head += next + "\n";
  }
}

// Every evaluation reads the configuration again; one of 600000 repeated
// items (4 MB) took minutes per evaluation when the reader counted the lines
// before each item from the start of the file.
TEST(HostileInput, U3fitReadsAConfigurationOfManyItemsWithinTheBound) {
  TempDir dir;
  write_example(dir);
  std::string config = "&inp0 bent=F, dtfl='levels.dat' /\n&inp1\n";
  for (int i = 0; i < 600000; ++i) config += " n2=40,\n";
  dir.write("minuit_u3_fit.inp", config + " lmax=4, vmax=10, eminl=F /\n&inp2 iprint=0 /\n");
  const ProcessResult r =
      run_process(U3FIT, "many items\n1 'P11' 640.0 10.0\n\nCALL FCN 4\nEXIT\n", dir.path(), kRunBound);
  expect_minimiser_end(r, "a configuration of 600000 items");
  EXPECT_NE(r.out.find("NUMBER OF DATA = "), std::string::npos) << "the evaluations ran";
}

TEST(HostileInput, U3fitBrokenFitFilesAreInputErrors) {
  struct Case {
    const char* fact;
    const char* file;  // the file replaced (or removed, when text is null)
    const char* text;
    std::string report;  // a part of the error report: the file, the line, the item
  };
  const Case kCases[] = {
      {"no configuration", "minuit_u3_fit.inp", nullptr, "minuit_u3_fit.inp"},
      {"no levels file", "levels.dat", nullptr, "levels.dat"},
      {"n2 beyond 32 bits", "minuit_u3_fit.inp",
       "&inp0 bent=F, dtfl='levels.dat' /\n&inp1 n2=4294967336, lmax=4, vmax=10, eminl=F /\n&inp2 /\n",
       "file 'minuit_u3_fit.inp', line 2: n2"},
      {"iprint below the 32-bit range", "minuit_u3_fit.inp",
       "&inp0 bent=F, dtfl='levels.dat' /\n&inp1 n2=40, lmax=4, vmax=10, eminl=F /\n&inp2 iprint=-2147483649 /\n",
       "file 'minuit_u3_fit.inp', line 3: iprint"},
      {"a count beyond 32 bits", "levels.dat", "99999999999\n0.0 0.0 0 0\n", "file 'levels.dat', line 1"},
      {"an energy written as NaN", "levels.dat", "2\n0.0 0.0 0 0\nNaN 0.1 2 0\n", "file 'levels.dat', line 3"},
      {"an error written as Inf", "levels.dat", "2\n0.0 0.0 0 0\n1000.0 Inf 2 0\n", "file 'levels.dat', line 3"},
      {"an energy beyond the double range", "levels.dat", "2\n0.0 0.0 0 0\n1D309 0.1 2 0\n",
       "file 'levels.dat', line 3"},
      {"a label beyond 32 bits", "levels.dat", "2\n0.0 0.0 0 0\n1000.0 0.1 2 4294967296\n",
       "file 'levels.dat', line 3"},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    write_example(dir);
    if (c.text) dir.write(c.file, c.text);
    else std::filesystem::remove(dir.path() / c.file);
    const ProcessResult r = run_process(U3FIT, example_file("commands.txt"), dir.path(), kRunBound);
    ASSERT_FALSE(r.timed_out) << c.fact;
    ASSERT_FALSE(r.signaled) << c.fact << "\n" << r.err;
    // The minimiser's banner comes before the first evaluation finds the fault.
    expect_input_error_report(r, "u3fit", c.report, c.fact);
  }
}

}  // namespace
}  // namespace u3::test
