// u3fit on hostile input: the linear example's command stream cut at every
// line and inside every line, and fit files that are missing or hold numbers
// that do not fit. Each run ends by itself within its bound with the
// documented status and report.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <span>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/hostile/hostile.hpp"

namespace u3::test {
namespace {

// A stream cut short ends through the minimiser: its termination line and
// status 0 (a definition cut to a broken record would be an input error).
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
      {"a negative uncertainty", "levels.dat", "3\n0.0 0.0 0 0\n1000.0 -0.5 2 0\n2000.0 0.5 4 0\n",
       "file 'levels.dat', line 3: error: -0.5 is negative; an uncertainty is 0 or more (level record 2 of 3)"},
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

// The linear example's title, definitions and blank record, then commands.
std::string example_with(const std::string& commands) {
  const std::string stream = example_file("commands.txt");
  return stream.substr(0, stream.find("\n\n") + 2) + commands;
}

// A whole-program case: files made in the working directory, a command
// stream, the status and parts of what the run prints.
struct RunCase {
  const char* fact;
  std::function<void(const std::filesystem::path&)> prepare;
  std::string stream;
  int status;
  std::string out;  // a part of standard output
  std::string err;  // a part of the error stream ("": it stays empty)
};

void expect_run(const RunCase& c, const ProcessResult& r) {
  ASSERT_FALSE(r.timed_out) << c.fact << ": no end within " << kRunBound << " s";
  ASSERT_FALSE(r.signaled) << c.fact << ": killed by signal " << r.status - 128 << "\n" << r.err;
  EXPECT_EQ(r.status, c.status) << c.fact << ": " << r.err;
  EXPECT_NE(r.out.find(c.out), std::string::npos) << c.fact << ": " << c.out;
  EXPECT_LT(r.out.size(), 1u << 20) << c.fact << ": the report stays small";
  if (c.err.empty()) {
    EXPECT_EQ(r.err, "") << c.fact;
  } else {
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.fact << ": " << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.fact << ": one line: " << r.err;
  }
}

// Each case in a fresh working directory holding the example's fit files.
void run_each(std::span<const RunCase> cases) {
  for (const RunCase& c : cases) {
    TempDir dir;
    write_example(dir);
    c.prepare(dir.path());
    expect_run(c, run_process(U3FIT, c.stream, dir.path(), kRunBound));
  }
}

void write_text(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The files the command stream reads, and how it reads their names and words.
TEST(HostileInput, U3fitCommandStreamFiles) {
  namespace fs = std::filesystem;
  const std::string read_error = " ..........MINUIT TERMINATED BY UNRECOVERABLE READ ERROR ON INPUT.";
  const std::string version = " THIS IS MINUIT VERSION:96.03";
  const RunCase kCases[] = {
      {"SET INPUT of a directory", [](const fs::path& d) { fs::create_directory(d / "adir"); },
       example_with("SET INPUT 'adir'\nEXIT\n"), 0, " UNABLE TO OPEN FILE: adir   COMMAND IGNORED.", ""},
      {"SET INPUT of a file that fails to read", [](const fs::path&) {},
       example_with("SET INPUT 8 /proc/self/mem\nEXIT\n"), kStatusInputError, read_error,
       "u3fit: input error: file '/proc/self/mem': cannot be read (Input/output error)"},
      {"SET INPREW of the unit being read", [](const fs::path& d) { write_text(d / "fort.9", "SET INPREW 9\n"); },
       example_with("SET INPUT 9\nSHOW VERSION\nEXIT\n"), 0,
       " COMMAND IGNORED:  UNIT  9 IS BEING READ AND CANNOT BE REWOUND.", ""},
      {"SET INPUT of a name that starts with a dot", [&](const fs::path& d) { write_text(d / "more.txt", "SHOW VERSION\n"); },
       example_with("SET INPUT ./more.txt\nEXIT\n"), 0, version, ""},
      {"SET INPUT of a name that starts with a digit",
       [&](const fs::path& d) {
         fs::create_directory(d / "1dir");
         write_text(d / "1dir" / "c.txt", "SHOW VERSION\n");
       },
       example_with("SET INPUT 1dir/c.txt\nEXIT\n"), 0, version, ""},
      {"SET INPUT of a unit and a name that starts with a sign",
       [&](const fs::path& d) { write_text(d / "-more.txt", "SHOW VERSION\n"); },
       example_with("SET INPUT 12 -more.txt\nEXIT\n"), 0, version, ""},
      {"tabs between a command's words", [](const fs::path&) {}, example_with("SET\tERR\t4\nSHOW\tERR\nEXIT\n"), 0,
       " ERRORS CORRESPOND TO FUNCTION CHANGE OF   4.0000", ""},
      {"a tab after a definition and a blank record of one tab", [](const fs::path&) {},
       [] {
         std::string s = example_with("SHOW ERR\nEXIT\n");
         const std::size_t blank = s.find("\n\n");
         return s.substr(0, blank) + "\t\n\t\n" + s.substr(blank + 2);
       }(),
       0, " ERRORS CORRESPOND TO FUNCTION CHANGE OF   1.0000", ""},
      {"a page of 20000000 lines", [](const fs::path&) {}, example_with("SET LINES 20000000\nSCAN 1\nEXIT\n"), 0,
       " ..........MINUIT TERMINATED BY MINUIT COMMAND: EXIT", ""},
  };
  run_each(kCases);
}

// Levels the fit can use but should not: the file is read at every
// evaluation, and each kind of fault is one warning line in a run of many.
TEST(HostileInput, U3fitLevelsFileWarnsOncePerRun) {
  const std::string levels = example_file("levels.dat");
  const std::string records = levels.substr(levels.find('\n') + 1);  // the example's 24 levels
  struct Case {
    const char* fact;
    std::string levels;
    std::string warning;  // the whole error stream but its line end
    std::string out;      // a part of standard output
  };
  const Case kCases[] = {
      {"records beyond the count", levels + "  1500.00   0.50    3    1\n  1600.00   0.50    5    1\n",
       "WARNING: file 'levels.dat' HOLDS LEVEL RECORDS BEYOND ITS COUNT M = 24 (2 MORE); ONLY THE FIRST 24 ARE READ",
       "NUMBER OF DATA =  23 "},
      {"labels no state carries", "25\n" + records + "   500.00   0.50    2    4\n",
       "WARNING: file 'levels.dat', LINE 26, LEVEL RECORD 25 OF 25: NO STATE OF THE BLOCK N = 40 L = 4 CARRIES THE "
       "LABELS n = 2 l = 4; THE LEVEL STAYS UNPAIRED",
       "UNPAIRED"},
      {"the same labels twice", "25\n" + records + "  1020.50   0.50    2    0\n",
       "WARNING: file 'levels.dat', LINE 26, LEVEL RECORD 25 OF 25: THE LABELS n = 2 l = 0 ARE ALSO THOSE OF LEVEL "
       "RECORD 2; BOTH LEVELS ARE PAIRED WITH ONE STATE",
       "NUMBER OF DATA =  24 "},
  };
  const std::string stream = example_with("CALL FCN 4\nCALL FCN 4\nMIGRAD\nCALL FCN 3\nEXIT\n");
  for (const Case& c : kCases) {
    TempDir dir;
    write_example(dir);
    dir.write("levels.dat", c.levels);
    const ProcessResult r = run_process(U3FIT, stream, dir.path(), kRunBound);
    ASSERT_FALSE(r.timed_out) << c.fact;
    ASSERT_FALSE(r.signaled) << c.fact << "\n" << r.err;
    EXPECT_EQ(r.status, 0) << c.fact;
    EXPECT_EQ(r.err, c.warning + "\n") << c.fact;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.fact << ": " << c.out;
    std::size_t evaluations = 0;
    for (std::size_t at = r.out.find("NUMBER OF DATA ="); at != std::string::npos;
         at = r.out.find("NUMBER OF DATA =", at + 1))
      ++evaluations;
    EXPECT_GT(evaluations, 10u) << c.fact << ": a run of many evaluations";
  }
}

// SAVE writes fort.7 whole through a file beside it, never through a link,
// and a SAVE that cannot write ends the run with a non-zero status.
TEST(HostileInput, U3fitSaveFaults) {
  namespace fs = std::filesystem;
  const std::string stream = example_with("SAVE\nSAVE\nEXIT\n");
  struct SaveCase {
    RunCase run;
    const char* kept;  // a file whose content "kept\n" must stay (or must not appear)
    bool exists;
  };
  const SaveCase kCases[] = {
      {{"fort.7 a symbolic link", [](const fs::path& d) {
          write_text(d / "keep.txt", "kept\n");
          fs::create_symlink("keep.txt", d / "fort.7");
        }, stream, kStatusFatal, " NOTHING SAVED ON UNIT  7: file 'fort.7': is a symbolic link",
        "u3fit: SAVE failed: file 'fort.7': is a symbolic link"}, "keep.txt", true},
      {{"fort.7 a dangling symbolic link", [](const fs::path& d) { fs::create_symlink("new.txt", d / "fort.7"); },
        stream, kStatusFatal, " NOTHING SAVED ON UNIT  7: file 'fort.7': is a symbolic link",
        "u3fit: SAVE failed: file 'fort.7': is a symbolic link"}, "new.txt", false},
      {{"fort.7 a directory", [](const fs::path& d) { fs::create_directory(d / "fort.7"); }, stream, kStatusFatal,
        " NOTHING SAVED ON UNIT  7: file 'fort.7': is not a regular file",
        "u3fit: SAVE failed: file 'fort.7': is not a regular file"},
       nullptr, false},
      {{"fort.7 a hard link: replaced, not written through", [](const fs::path& d) {
          write_text(d / "keep.txt", "kept\n");
          fs::create_hard_link(d / "keep.txt", d / "fort.7");
        }, stream, 0, " CURRENT VALUES WILL BE SAVED ON UNIT  7: fort.7", ""}, "keep.txt", true},
  };
  for (const SaveCase& c : kCases) {
    TempDir dir;
    write_example(dir);
    c.run.prepare(dir.path());
    expect_run(c.run, run_process(U3FIT, c.run.stream, dir.path(), kRunBound));
    if (c.kept && c.exists) {
      EXPECT_EQ(dir.read(c.kept), "kept\n") << c.run.fact;
    }
    if (c.kept && !c.exists) {
      EXPECT_FALSE(fs::exists(dir.path() / c.kept)) << c.run.fact;
    }
    for (const auto& e : fs::directory_iterator(dir.path()))
      EXPECT_NE(e.path().filename().string().front(), '.') << c.run.fact << ": left behind: " << e.path();
  }
  TempDir dir;
  write_example(dir);
  const ProcessResult r = run_process(U3FIT, stream, dir.path(), kRunBound);
  EXPECT_EQ(r.status, 0);
  const std::string twice = dir.read("fort.7");
  const std::size_t second = twice.find("SET TITLE", 1);
  ASSERT_NE(second, std::string::npos) << "the second SAVE appends:\n" << twice;
  EXPECT_EQ(twice.substr(0, second), twice.substr(second)) << "two whole copies";
}

// The ends of a run that scripts must tell apart: a failure to read the
// stream or its definitions has a non-zero status, a fit that does not
// converge is a result.
TEST(HostileInput, U3fitEndsOfARun) {
  namespace fs = std::filesystem;
  const RunCase kCases[] = {
      {"a name without apostrophes", [](const fs::path&) {}, "title\n1 P11 640.0 10.0\n\nMIGRAD\nEXIT\n",
       kStatusInputError, " ..........MINUIT TERMINATED : FATAL ERROR IN PARAMETER DEFINITIONS.",
       "u3fit: input error: standard input, line 2: name \"P11\" is not between apostrophes"},
      {"a parameter number beyond 100", [](const fs::path&) {}, "title\n101 'P' 640.0 10.0\n\nMIGRAD\nEXIT\n",
       kStatusInputError, " MINUIT USER ERROR.  PARAMETER NUMBER IS        101",
       "u3fit: input error: standard input, line 2: parameter definition rejected"},
      {"MIGRAD stopped by its call limit", [](const fs::path&) {}, example_with("MIGRAD 5\nEXIT\n"), 0,
       " CALL LIMIT EXCEEDED IN MIGRAD.", ""},
  };
  run_each(kCases);
}

// SAVE writes what reads back exactly: the linear example's minimum read
// back through SET INPUT gives the same chi-square to the last digit.
TEST(HostileInput, U3fitSavedMinimumReadsBack) {
  TempDir dir;
  write_example(dir);
  std::string commands = example_file("commands.txt");
  commands.insert(commands.find("CALL FCN 3"), "SAVE\n");
  const ProcessResult fitted = run_process(U3FIT, commands, dir.path(), kRunBound);
  ASSERT_EQ(fitted.status, 0) << fitted.err;
  const ProcessResult again = run_process(U3FIT, "SET INPUT 7\nSET PRINT 0\nCALL FCN 3\nEXIT\n", dir.path(), kRunBound);
  ASSERT_EQ(again.status, 0) << again.err;
  auto chisqre = [](const std::string& out) {
    const std::size_t at = out.rfind(" CHISQRE =");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  };
  EXPECT_NE(chisqre(fitted.out), "");
  EXPECT_EQ(chisqre(again.out), chisqre(fitted.out));
}

}  // namespace
}  // namespace u3::test
