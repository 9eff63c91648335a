// The five programs at their entry and their end: arguments they do not use,
// --help and --version, and a standard output that cannot be written.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/hostile/hostile.hpp"

namespace u3::test {
namespace {

// A program with an input on which it ends well, and the files that input needs.
struct Program {
  // The name the program reports itself by, checked as the start of its usage, version and error
  // lines.
  const char* name;
  const char* path;
  // Standard input on which the program ends normally; the argument and output tests feed it, so a
  // run that ignored their fault would not end as they expect.
  std::string input;
  // Writes the files that input reads into a fresh working directory; run calls it before each
  // launch.
  void (*prepare)(const TempDir&);
};

void no_files(const TempDir&) {}
// The two state files that the linestrength input "a.st b.st" names.
void state_files(const TempDir& dir) {
  dir.write("a.st", "4 0 3\n0.6\n0.0\n0.8\n");
  dir.write("b.st", "4 1 2\n0.6\n0.8\n");
}

const std::string kFive = "10\n0\n1\n1.0\n0.5\n";
const Program kPrograms[] = {
    {"u3fit", U3FIT, "one evaluation\n1 'P11' 640.0 10.0\n\nCALL FCN 3\nEXIT\n", write_example},
    {"u3levels", U3LEVELS, kFive, no_files},
    {"u3states", U3STATES, kFive, no_files},
    {"u3tridiag", U3TRIDIAG, kFive, no_files},
    {"linestrength", LINESTRENGTH, "a.st b.st\n", state_files},
};

// Each call gets its own TempDir, filled by the program's own prepare function, so no run sees
// files another run left.
ProcessResult run(const Program& p, const Launch& launch, const std::string& input) {
  TempDir dir;
  p.prepare(dir);
  return run_process(p.path, input, dir.path(), kRunBound, launch);
}

TEST(HostileInput, ProgramsRefuseArgumentsTheyDoNotUse) {
  struct Case {
    const char* fact;
    std::vector<std::string> arguments;
  };
  const Case kCases[] = {
      {"a file name, as if the program read it", {"commands.txt"}},
      {"an option it does not have", {"-v"}},
      {"--help with another argument", {"--help", "x"}},
      {"an empty argument", {""}},
  };
  for (const Program& p : kPrograms)
    for (const Case& c : kCases) {
      const std::string fact = std::string(p.name) + ", " + c.fact;
      // The program's good input is still given, so the refusal must come from the argument alone,
      // before any output.
      const ProcessResult r = run(p, {.arguments = c.arguments}, p.input);
      ASSERT_FALSE(r.timed_out) << fact << ": it waited on its input";
      EXPECT_EQ(r.status, kStatusInputError) << fact;
      EXPECT_EQ(r.out, "") << fact;
      // Only the first argument is named, so the "--help x" case must report '--help', and an
      // empty argument gives ''.
      const std::string said = std::string(p.name) + ": no argument is used ('" + c.arguments[0] + "' given)\n";
      // rfind with position 0 is a prefix test: the report must start with the refusal line
      // followed directly by the usage line.
      EXPECT_EQ(r.err.rfind(said + "usage: " + p.name + " < ", 0), 0u) << fact << ": " << r.err;
      EXPECT_NE(r.err.find("standard input"), std::string::npos) << fact << ": how it reads its input";
    }
}

TEST(HostileInput, ProgramsTellTheirUsageAndVersion) {
  for (const Program& p : kPrograms) {
    const ProcessResult help = run(p, {.arguments = {"--help"}}, "");
    EXPECT_EQ(help.status, 0) << p.name;
    EXPECT_EQ(help.err, "") << p.name;
    EXPECT_EQ(help.out.rfind(std::string("usage: ") + p.name + " < ", 0), 0u) << p.name << ": " << help.out;
    EXPECT_NE(help.out.find("standard input"), std::string::npos) << p.name;

    const ProcessResult version = run(p, {.arguments = {"--version"}}, "");
    EXPECT_EQ(version.status, 0) << p.name;
    EXPECT_EQ(version.err, "") << p.name;
    // The version is one line that starts with the name and " (u3bend) "; the next check finds its
    // only line end at the last byte.
    EXPECT_EQ(version.out.rfind(std::string(p.name) + " (u3bend) ", 0), 0u) << p.name << ": " << version.out;
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << p.name;
  }
}

TEST(HostileInput, ProgramsReportAStandardOutputThatCannotBeWritten) {
  struct Case {
    const char* fact;
    Launch launch;
    std::string reason;
  };
  const Case kCases[] = {
      {"a full device", {.stdout_path = "/dev/full"}, "No space left on device"},
      {"a pipe whose reader is gone, SIGPIPE ignored", {.closed_pipe = true, .ignore_sigpipe = true},
       "Broken pipe"},
  };
  for (const Program& p : kPrograms)
    for (const Case& c : kCases) {
      const std::string fact = std::string(p.name) + ", " + c.fact;
      const ProcessResult r = run(p, c.launch, p.input);
      ASSERT_FALSE(r.timed_out) << fact;
      // A death by signal is reported as 128 plus the signal number, so the message recovers the
      // number.
      ASSERT_FALSE(r.signaled) << fact << ": signal " << r.status - 128;
      EXPECT_EQ(r.status, kStatusFatal) << fact;
      EXPECT_EQ(r.err, std::string(p.name) + ": output error: standard output: cannot be written (" + c.reason + ")\n")
          << fact;
    }
  // The same for --help, and for output far beyond one buffer: u3states of
  // a block of dimension 501 writes a quarter of a million lines, and ends at the first.
  const ProcessResult help = run(kPrograms[1], {.arguments = {"--help"}, .stdout_path = "/dev/full"}, "");
  EXPECT_EQ(help.status, kStatusFatal) << "--help into a full device";
  const ProcessResult states = run(kPrograms[2], {.stdout_path = "/dev/full"}, "1000\n0\n1\n1.0\n0.5\n");
  EXPECT_EQ(states.err, "u3states: output error: standard output: cannot be written (No space left on device)\n");
}

TEST(HostileInput, ProgramsAreStillEndedBySigpipeWhenItIsNotIgnored) {
  for (const Program& p : kPrograms) {
    // With SIGPIPE left at its default, writing to the closed pipe kills the program, which shows
    // as signaled with status 128 + SIGPIPE.
    const ProcessResult r = run(p, {.closed_pipe = true}, p.input);
    EXPECT_TRUE(r.signaled) << p.name << ": status " << r.status << " " << r.err;
    EXPECT_EQ(r.status, 128 + SIGPIPE) << p.name;
  }
}

}  // namespace
}  // namespace u3::test
