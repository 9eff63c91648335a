// What the programs write and where: never over one of their own inputs,
// never over or through a device, a FIFO or a link, and never under an
// empty name; and what they read: a group commented out is no group, and a
// FIFO without a writer does not hold the run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/hostile/hostile.hpp"

namespace u3::test {
namespace {

namespace fs = std::filesystem;

const std::string kFitCommands = "one evaluation\n1 'P11' 640.0 10.0\n\nCALL FCN 3\nEXIT\n";

// The linear example's configuration with the given &inp2 items.
std::string configuration_with(const std::string& inp2) {
  return "&inp0 bent=F, dtfl='levels.dat' /\n&inp1 n2=40, lmax=4, vmax=10, eminl=F /\n&inp2 iprint=0 " + inp2 + " /\n";
}

TEST(HostileOutput, U3fitRefusesAResultsFileThatIsOneOfItsInputs) {
  const struct {
    const char* fact;
    std::string results;
    bool commands_from_file;
    std::string report;
  } cases[] = {
      {"the levels file", "levels.dat", false, "results: file 'levels.dat' is the levels file named by dtfl"},
      {"the configuration, spelt otherwise", "./minuit_u3_fit.inp", false,
       "results: file './minuit_u3_fit.inp' is the fit configuration itself"},
      {"the command stream", "commands.txt", true,
       "results: file 'commands.txt' is the command stream on standard input"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_example(dir);
    const std::string configuration = configuration_with("results = '" + c.results + "'");
    dir.write("minuit_u3_fit.inp", configuration);
    dir.write("commands.txt", kFitCommands);
    Launch launch;
    if (c.commands_from_file) launch.stdin_path = (dir.path() / "commands.txt").string();
    const ProcessResult r = run_process(U3FIT, kFitCommands, dir.path(), kRunBound, launch);
    ASSERT_FALSE(r.timed_out) << c.fact;
    EXPECT_EQ(r.status, kStatusInputError) << c.fact << ": " << r.err;
    EXPECT_NE(r.err.find("u3fit: input error: file 'minuit_u3_fit.inp': " + c.report), std::string::npos)
        << c.fact << ": " << r.err;
    EXPECT_EQ(dir.read("levels.dat"), example_file("levels.dat")) << c.fact;
    EXPECT_EQ(dir.read("minuit_u3_fit.inp"), configuration) << c.fact;
    EXPECT_EQ(dir.read("commands.txt"), kFitCommands) << c.fact;
  }
}

TEST(HostileOutput, AnEmptyResultsNameIsRefused) {
  TempDir dir;
  write_example(dir);
  dir.write("minuit_u3_fit.inp", configuration_with("results = '  '"));
  const ProcessResult r = run_process(U3FIT, kFitCommands, dir.path(), kRunBound);
  expect_input_error_report(r, "u3fit", "file 'minuit_u3_fit.inp', line 3: results: an empty file name", "results ''");
}

// A results file that is a FIFO or a link is refused at the end of the
// fit and stays what it was; the link's target is untouched.
TEST(HostileOutput, U3fitWritesItsResultsOverARegularFileOnly) {
  const struct {
    const char* name;
    const char* reason;
    fs::file_type type;
  } cases[] = {{"fifo", "is not a regular file", fs::file_type::fifo},
               {"link", "is a symbolic link", fs::file_type::symlink}};
  for (const auto& c : cases) {
    TempDir dir;
    write_example(dir);
    dir.write("minuit_u3_fit.inp", configuration_with(std::string("results = '") + c.name + "'"));
    ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    dir.write("target", "keep");
    fs::create_symlink("target", dir.path() / "link");
    const ProcessResult r = run_process(U3FIT, kFitCommands, dir.path(), kRunBound);
    ASSERT_FALSE(r.timed_out) << c.name;
    EXPECT_EQ(r.status, kStatusFatal) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, std::string("u3fit: output error: file '") + c.name + "': cannot be written (" + c.reason + ")\n");
    EXPECT_EQ(fs::symlink_status(dir.path() / c.name).type(), c.type) << c.name;
    EXPECT_EQ(dir.read("target"), "keep");
  }
}

// An old group kept in a comment above the real one changes nothing.
TEST(HostileInput, U3fitPassesOverAGroupInAComment) {
  TempDir plain, commented;
  write_example(plain);
  write_example(commented);
  // The old group right above the real one, where the reader looks next.
  std::string configuration = example_file("minuit_u3_fit.inp");
  configuration.insert(configuration.find("&inp1"), "! the old setting:\n!&inp1 n2=10, lmax=0, vmax=2, eminl=T /\n");
  commented.write("minuit_u3_fit.inp", configuration);
  const ProcessResult a = run_process(U3FIT, kFitCommands, plain.path(), kRunBound);
  const ProcessResult b = run_process(U3FIT, kFitCommands, commented.path(), kRunBound);
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(b.out, a.out);
}

// A FIFO that nobody writes reads as an empty file: the run ends at once.
TEST(HostileInput, U3fitLevelsFileThatIsAFifoWithoutWriter) {
  TempDir dir;
  write_example(dir);
  fs::remove(dir.path() / "levels.dat");
  ASSERT_EQ(mkfifo((dir.path() / "levels.dat").c_str(), 0600), 0);
  const ProcessResult r = run_process(U3FIT, kFitCommands, dir.path(), kRunBound);
  ASSERT_FALSE(r.timed_out) << "the run waits for a writer";
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("levels.dat"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace u3::test
