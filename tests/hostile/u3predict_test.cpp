// u3predict fed what a hostile user or a damaged file gives it: a
// covariance of no meaning, a parameters file with a value too many,
// coefficients beyond double range, outputs named empty or naming special
// files, a folder holding another run's states, a results file too large
// or that never ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/hostile/hostile.hpp"

namespace u3::test {
namespace {

namespace fs = std::filesystem;

// A results file of the bent case at N = 10 with P11 and P23 free and the
// given covariance matrix (a JSON array of two rows).
std::string results_with_covariance(const std::string& matrix) {
  const char* names[] = {"P11", "P21", "P22", "P23", "P31", "P32", "P33",
                         "P41", "P42", "P43", "P44", "P45", "P46", "P47"};
  std::string parameters;
  for (int k = 0; k < 14; ++k) {
    const bool free = k == 0 || k == 3;
    const std::string value = k == 0 ? "500.0" : k == 3 ? "-11.0" : "0.0";
    parameters += std::string(k ? ",\n" : "") + "{\"name\": \"" + names[k] + "\", \"value\": " + value +
                  ", \"free\": " + (free ? "true, \"error\": 1.0" : "false, \"error\": null") +
                  ", \"minos_lower\": null, \"minos_upper\": null, \"limits\": null}";
  }
  return "{\"format\": \"u3fit-results\", \"version\": 1,\n"
         "\"configuration\": {\"bent\": true, \"N\": 10, \"lmax\": 0, \"vmax\": 5, \"eminl\": false, "
         "\"levels_file\": \"levels.dat\"},\n\"parameters\": [" +
         parameters +
         "],\n\"covariance\": {\"names\": [\"P11\", \"P23\"], \"matrix\": " + matrix +
         ", \"status\": \"accurate\", \"edm\": 1e-06, \"errdef\": 1.0},\n"
         "\"chi2\": 1.0, \"n_data\": 3, \"n_free\": 2, \"dof\": 1, \"chi2_per_dof\": 1.0, \"sdev\": 0.5,\n"
         "\"minimizer_status\": \"CONVERGED\", \"calls\": 10, \"levels\": [], \"calculated\": []}\n";
}

ProcessResult predict(const TempDir& dir, std::vector<std::string> arguments) {
  return run_process(U3PREDICT, "", dir.path(), kRunBound, Launch{.arguments = std::move(arguments)});
}

void expect_refused(const ProcessResult& r, int status, const std::string& report, const std::string& fact) {
  ASSERT_FALSE(r.timed_out) << fact;
  EXPECT_EQ(r.status, status) << fact << ": " << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << fact << ": one line: " << r.err;
  EXPECT_NE(r.err.find(report), std::string::npos) << fact << ": " << r.err;
}

TEST(HostilePredict, ACovarianceOfNoMeaningIsRefusedNamingTheEntry) {
  const struct {
    const char* fact;
    std::string matrix;
    std::string report;
  } cases[] = {
      {"a negative variance", "[[1.0, 0.0], [0.0, -0.25]]",
       "covariance.matrix[1][1] (P23, P23) = -0.25: a variance must be a finite number >= 0"},
      {"a null entry", "[[1.0, null], [null, 0.25]]",
       "covariance.matrix[1][0] (P23, P11) = null is not a finite number"},
      {"an asymmetric matrix", "[[1.0, 0.5], [0.4, 0.25]]",
       "covariance.matrix[1][0] (P23, P11) = 0.4 differs from covariance.matrix[0][1] (P11, P23) = 0.5"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("r.json", results_with_covariance(c.matrix));
    const ProcessResult r = predict(dir, {"r.json"});
    expect_refused(r, kStatusInputError, "u3predict: input error: file 'r.json': " + c.report, c.fact);
    EXPECT_EQ(r.out, "") << c.fact;
  }
}

// Symmetric with a non-negative diagonal but an eigenvalue below 0: the
// levels are printed and the matrix is warned of.
TEST(HostilePredict, ACovarianceNotPositiveSemiDefiniteIsWarnedOf) {
  TempDir dir;
  dir.write("r.json", results_with_covariance("[[1.0, 2.0], [2.0, 1.0]]"));
  const ProcessResult r = predict(dir, {"r.json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "u3predict: warning: file 'r.json': the covariance is not positive semi-definite (its lowest "
                   "eigenvalue is -1.0); an uncertainty may be undefined\n");
  EXPECT_NE(r.out, "");
}

TEST(HostilePredict, ParametersFileHoldsFourteenValuesOnly) {
  const std::string fourteen = "400.0 0 0 -10.0 0 0 0\n0 0 0 0 0 0 0";
  const struct {
    const char* fact;
    std::string text;
    std::string report;  // empty: accepted
  } cases[] = {
      {"a fifteenth value on the last line", fourteen + " 7.5\n", "file 'p.txt', line 2: a value after P47 ('7.5')"},
      {"a fifteenth value on a line of its own", fourteen + "\n\n  , 1e3\n",
       "file 'p.txt', line 4: a value after P47 ('1e3')"},
      {"blanks, a comma and a slash, then anything", fourteen + " ,\n\n / 99 junk\n", ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("p.txt", c.text);
    const ProcessResult r = predict(dir, {"--parameters", "p.txt", "--n2", "10", "--bent"});
    if (c.report.empty()) {
      EXPECT_EQ(r.status, 0) << c.fact << ": " << r.err;
    } else {
      expect_refused(r, kStatusInputError, "u3predict: input error: " + c.report, c.fact);
    }
  }
}

TEST(HostilePredict, CoefficientsBeyondDoubleRangeAreRefusedByName) {
  const struct {
    const char* fact;
    std::string values;
    std::string coefficient;
  } cases[] = {
      {"P46 alone", "0 0 0 0 0 0 0 0 0 0 0 0 1e308 0", "P46 = 1"},
      {"P11 beside ordinary ones", "1.7e308 0 0 -10 0 0 0 0 0 0 0 0 0 0", "P11 = 1.7"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("p.txt", c.values + "\n");
    const ProcessResult r = predict(dir, {"--parameters", "p.txt", "--n2", "20", "--linear", "--lmax", "2"});
    expect_refused(r, kStatusInputError, "u3predict: input error: " + c.coefficient, c.fact);
    EXPECT_NE(r.err.find("beyond the range of double precision"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.fact;
  }
}

TEST(HostilePredict, OutputsNamedEmptyOrSpecialAreRefused) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  dir.write("target", "keep");
  fs::create_symlink("target", dir.path() / "link");
  fs::create_symlink("nowhere", dir.path() / "dangling");
  const struct {
    std::vector<std::string> option;
    int status;
    std::string report;
  } cases[] = {
      {{"--states", ""}, kStatusInputError, "u3predict: input error: command line: --states: an empty name"},
      {{"--lines", ""}, kStatusInputError, "u3predict: input error: command line: --lines: an empty name"},
      {{"--lines", "fifo"}, kStatusFatal, "u3predict: output error: file 'fifo': cannot be written (is not a regular file)"},
      {{"--lines", "link"}, kStatusFatal, "u3predict: output error: file 'link': cannot be written (is a symbolic link)"},
      {{"--states", "dangling"}, kStatusFatal, "u3predict: output error: folder 'dangling': is a symbolic link to nothing"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments{"--model", "1", "0.5", "--n2", "10"};
    arguments.insert(arguments.end(), c.option.begin(), c.option.end());
    const ProcessResult r = predict(dir, arguments);
    expect_refused(r, c.status, c.report, c.option[0] + " '" + c.option[1] + "'");
  }
  EXPECT_EQ(fs::symlink_status(dir.path() / "fifo").type(), fs::file_type::fifo);
  EXPECT_EQ(fs::symlink_status(dir.path() / "link").type(), fs::file_type::symlink);
  EXPECT_EQ(dir.read("target"), "keep");
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
}

// No output is written over the run's own input, whatever name leads to
// it: a line list, or a state file whose name the input has in the state
// folder. The run ends before it prints anything; the input is left as it
// was.
TEST(HostilePredict, AnOutputNamedAsTheInputIsRefused) {
  TempDir dir;
  const std::string parameters = "1.0 0 0 -0.01 0 0 0 0 0 0 0 0 0 0\n";
  dir.write("p.txt", parameters);
  dir.write("r.json", results_with_covariance("[[1.0, 0.0], [0.0, 1.0]]"));
  fs::create_hard_link(dir.path() / "r.json", dir.path() / "same.json");
  fs::create_directory(dir.path() / "s");
  dir.write("s/l0_n0.state", parameters);
  fs::create_directory(dir.path() / "t");
  fs::create_hard_link(dir.path() / "r.json", dir.path() / "t" / "K0_v2.state");
  const std::string results = dir.read("r.json");
  const struct {
    std::vector<std::string> arguments;
    std::string report;
  } cases[] = {
      {{"--parameters", "p.txt", "--n2", "4", "--linear", "--lines", "p.txt"},
       "u3predict: input error: command line: --lines: file 'p.txt' is the input of the run; name another file"},
      {{"r.json", "--lines", "same.json"},
       "u3predict: input error: command line: --lines: file 'same.json' is the input of the run; name another file"},
      {{"--parameters", "s/l0_n0.state", "--n2", "4", "--linear", "--states", "s"},
       "u3predict: input error: command line: --states: file 's/l0_n0.state' is the input of the run; name another "
       "folder"},
      {{"r.json", "--states", "t"},
       "u3predict: input error: command line: --states: file 't/K0_v2.state' is the input of the run; name another "
       "folder"},
      // Not an input, but one of the run's own outputs: the line list would
      // replace a state file the run has just written.
      {{"--model", "1", "0.5", "--n2", "4", "--states", "u", "--lines", "u/../u/K0_v2.state"},
       "u3predict: input error: command line: --lines: file 'u/../u/K0_v2.state' would replace a state file of the "
       "run; name another file"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = predict(dir, c.arguments);
    expect_refused(r, kStatusInputError, c.report, c.arguments.back());
    EXPECT_EQ(r.out, "") << c.arguments.back();
  }
  EXPECT_EQ(dir.read("p.txt"), parameters);
  EXPECT_EQ(dir.read("s/l0_n0.state"), parameters);
  EXPECT_EQ(dir.read("r.json"), results);
  EXPECT_EQ(dir.read("t/K0_v2.state"), results);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "s"), fs::directory_iterator()), 1) << "nothing written";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "t"), fs::directory_iterator()), 1) << "nothing written";
  EXPECT_FALSE(fs::exists(dir.path() / "u")) << "nothing written";
  const ProcessResult elsewhere = predict(dir, {"--parameters", "p.txt", "--n2", "4", "--linear", "--lines", "l.csv"});
  EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
}

// A folder of state files holds one run's set: a run that would leave
// another's files beside its own is refused; the same set is replaced.
TEST(HostilePredict, StatesOfAnotherRunAreNotMixedIn) {
  TempDir dir;
  const std::vector<std::string> n20{"--model", "1", "0.5", "--n2", "20", "--states", "s"};
  const std::vector<std::string> n10{"--model", "1", "0.5", "--n2", "10", "--states", "s"};
  ASSERT_EQ(predict(dir, n20).status, 0);
  const std::string v10 = dir.read("s/K0_v10.state");
  const ProcessResult mixed = predict(dir, n10);
  expect_refused(mixed, kStatusFatal,
                 "u3predict: output error: folder 's': holds state files this run does not write (K0_v10.state)",
                 "N = 10 over N = 20");
  EXPECT_EQ(dir.read("s/K0_v10.state"), v10);
  EXPECT_EQ(predict(dir, n20).status, 0) << "the same set again";
}

// Two runs started together on one new folder: it appears with one run's
// whole set or the other's, never a mix, whichever starts writing first
// (the second starts a little later each round, to meet the first at every
// stage of its writing).
TEST(HostilePredict, TwoRunsOnOneNewFolderLeaveOneWholeSet) {
  const auto run = [](const TempDir& dir, const char* n2, int delay_ms, ProcessResult& r) {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    r = predict(dir, {"--model", "1", "0.5", "--n2", n2, "--lmax", "2", "--states", "s"});
  };
  for (int delay : {0, 20, 60, 150, 300}) {
    TempDir dir;
    ProcessResult a, b;
    std::thread first(run, std::cref(dir), "300", 0, std::ref(a));
    std::thread second(run, std::cref(dir), "302", delay, std::ref(b));
    first.join();
    second.join();
    const std::string fact = "second run " + std::to_string(delay) + " ms later";
    ASSERT_TRUE(a.status == 0 || b.status == 0) << fact << ": " << a.err << b.err;
    for (const ProcessResult* r : {&a, &b})
      if (r->status != 0) expect_refused(*r, kStatusFatal, "u3predict: output error: folder 's'", fact);
    std::set<std::string> headers;
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      ASSERT_EQ(entry.path().filename(), "s") << fact << ": nothing left beside the folder";
    }
    for (const auto& entry : fs::directory_iterator(dir.path() / "s")) {
      const std::string text = dir.read("s/" + entry.path().filename().string());
      headers.insert(text.substr(0, text.find(' ')));
      ++files;
    }
    EXPECT_EQ(headers.size(), 1u) << fact << ": state files of N = 300 and of N = 302";
    // Blocks K = 0, 1, 2 of N = 300 hold 151 + 150 + 150 states, of N = 302
    // one more each.
    EXPECT_EQ(files, *headers.begin() == "300" ? 451u : 454u) << fact;
  }
}

// A block too large for the machine is refused before anything of its size
// is allocated: within an address space of 1 GB, where the operator bands
// alone (24 bytes a state) would not fit. The sanitizers reserve far more
// than that for themselves.
TEST(HostilePredict, ABlockTooLargeIsRefusedBeforeAllocating) {
  TempDir dir;
#if defined(__SANITIZE_ADDRESS__)
  const std::size_t bound = 0;
#else
  const std::size_t bound = std::size_t{1} << 30;
#endif
  for (const std::string n2 : {"100000000", "2147483647"}) {
    const ProcessResult r =
        run_process(U3PREDICT, "", dir.path(), kRunBound,
                    Launch{.arguments = {"--model", "1", "0.5", "--n2", n2, "--lmax", "1"}, .address_space = bound});
    ASSERT_FALSE(r.signaled) << n2 << ": " << r.err;
    expect_refused(r, kStatusFatal, "the block N = " + n2 + ", l = 0 has dimension", n2);
    EXPECT_EQ(r.out, "") << n2;
  }
}

// A line list of about a second's work shows its progress on the error
// stream (a line at most every second or 5 %, and the last), never on
// standard output or in the list; --quiet silences it.
TEST(HostilePredict, ProgressOfALongLineListOnTheErrorStreamOnly) {
  TempDir dir;
  const std::vector<std::string> lines{"--model", "1000", "0.5", "--n2", "1000", "--lmax", "1", "--lines", "l.csv"};
  const ProcessResult shown = run_process(U3PREDICT, "", dir.path(), 120, Launch{.arguments = lines});
  ASSERT_EQ(shown.status, 0) << shown.err;
  // K = 0 holds 501 levels, each a step with its 500 lines.
  EXPECT_NE(shown.err.find("u3predict: lines: 501/501, "), std::string::npos) << shown.err;
  EXPECT_LT(std::count(shown.err.begin(), shown.err.end(), '\n'), 100) << "not a line per level: " << shown.err;
  EXPECT_EQ(shown.out.find("lines:"), std::string::npos);
  const std::string list = dir.read("l.csv");
  EXPECT_EQ(list.find("u3predict"), std::string::npos);
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 1 + 501 * 500);
  std::vector<std::string> quiet = lines;
  quiet.push_back("--quiet");
  const ProcessResult silent = run_process(U3PREDICT, "", dir.path(), 120, Launch{.arguments = quiet});
  ASSERT_EQ(silent.status, 0) << silent.err;
  EXPECT_EQ(silent.err, "");
  EXPECT_EQ(silent.out, shown.out);
  EXPECT_EQ(dir.read("l.csv"), list);
}

TEST(HostilePredict, AResultsFileTooLargeOrWithoutWriterEndsAtOnce) {
  TempDir dir;
  dir.write("big.json", "");
  fs::resize_file(dir.path() / "big.json", std::uintmax_t{17} << 20);
  ASSERT_EQ(mkfifo((dir.path() / "fifo.json").c_str(), 0600), 0);
  expect_refused(predict(dir, {"big.json"}), kStatusInputError,
                 "u3predict: input error: file 'big.json': is larger than 16 MiB, not a results file", "17 MiB");
  expect_refused(predict(dir, {"fifo.json"}), kStatusInputError, "u3predict: input error: file 'fifo.json'",
                 "a FIFO without writer");
}

}  // namespace
}  // namespace u3::test
