// From a fit to predictions, as a user runs it: u3fit on the worked example
// writes its results file, u3predict reads it and writes levels, state files
// and a line list, linestrength reads the state files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "common/freeform.hpp"
#include "common/run.hpp"
#include "fit/evaluation.hpp"
#include "formats/results_file.hpp"
#include "tests/run_process.hpp"

namespace u3 {
namespace {

namespace fs = std::filesystem;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A program with arguments, through the shell (run_process passes none).
test::ProcessResult run_with_arguments(const std::string& program, const std::string& arguments,
                                       const fs::path& dir) {
  return test::run_process("/bin/sh", "exec '" + program + "' " + arguments + "\n", dir);
}

// The worked example in a fresh folder, fitted once for all tests.
class WorkedExample : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    for (const char* f : {"minuit_u3_fit.inp", "levels.dat", "commands.txt"})
      fs::copy_file(fs::path(U3_SOURCE_DIR) / "examples/water-bend" / f, dir_->path() / f);
    fit_ = new test::ProcessResult(test::run_process(U3FIT, dir_->read("commands.txt"), dir_->path()));
  }
  static void TearDownTestSuite() {
    delete fit_;
    delete dir_;
  }
  static FitResults results() { return read_results((dir_->path() / "fit.json").string()); }

  static test::TempDir* dir_;
  static test::ProcessResult* fit_;
};
test::TempDir* WorkedExample::dir_ = nullptr;
test::ProcessResult* WorkedExample::fit_ = nullptr;

// The numbers of the results file are those the report prints, to the
// printed digits: the final parameter block, CHISQRE and SDEV, the
// parabolic and MINOS errors, the external error matrix.
TEST_F(WorkedExample, TheResultsFileHoldsThePrintedNumbers) {
  ASSERT_EQ(fit_->status, 0) << fit_->err;
  const FitResults r = results();
  EXPECT_TRUE(r.bent);
  EXPECT_EQ(r.N, 44);
  EXPECT_EQ(r.levels_file, "levels.dat");
  EXPECT_EQ(r.n_data, 8);
  EXPECT_EQ(r.n_free, 3);
  EXPECT_EQ(r.dof, 5);
  EXPECT_EQ(r.chi2_per_dof, r.chi2 / 5);

  std::smatch m;
  const std::string& out = fit_->out;
  ASSERT_TRUE(std::regex_search(out, m, std::regex(R"( CHISQRE =\s+(\S+)\s+SDEV =\s+(\S+))")));
  EXPECT_NEAR(r.chi2, std::stod(m[1]), 5e-7);
  EXPECT_NEAR(r.sdev, std::stod(m[2]), 5e-7);
  // The final echo: P11 in G15.5, the others in G15.6.
  for (const auto& [name, k, digits] : {std::tuple{"P11", 0, 5}, {"P23", 3, 6}, {"P46", 12, 6}}) {
    const std::regex echo(std::string("   .*") + name + R"( =\s+(\S+))");
    ASSERT_TRUE(std::regex_search(out, m, echo)) << name;
    const double printed = std::stod(m[1]);
    EXPECT_NEAR(r.parameters[static_cast<std::size_t>(k)].value, printed, std::fabs(printed) * std::pow(10.0, 1 - digits))
        << name;
    EXPECT_TRUE(r.parameters[static_cast<std::size_t>(k)].free);
  }
  EXPECT_FALSE(r.parameters[1].free);
  EXPECT_TRUE(std::isnan(r.parameters[1].error));
  // The last MINOS table, row of P11: number, name, value, parabolic,
  // negative and positive errors (5 digits).
  std::istringstream minos(out.substr(out.rfind("MINOS ERRORS")));
  std::string skip;
  std::getline(minos, skip);
  std::getline(minos, skip);
  std::string number, name, value, parabolic, negative, positive;
  minos >> number >> name >> value >> parabolic >> negative >> positive;
  ASSERT_EQ(name, "P11");
  EXPECT_NEAR(r.parameters[0].error, std::stod(parabolic), 1e-4 * std::stod(parabolic));
  EXPECT_NEAR(r.parameters[0].minos_lower, std::stod(negative), -1e-4 * std::stod(negative));
  EXPECT_NEAR(r.parameters[0].minos_upper, std::stod(positive), 1e-4 * std::stod(positive));
  // The covariance is the minimiser's: its last printed matrix (E10.3).
  ASSERT_TRUE(r.covariance);
  EXPECT_EQ(r.covariance->names, (std::vector<std::string>{"P11", "P23", "P46"}));
  EXPECT_EQ(r.covariance->status, "accurate");
  // Rows of a blank and E10.3 fields, which touch when negative.
  std::istringstream rows(out.substr(out.rfind(" EXTERNAL ERROR MATRIX.")));
  std::string line;
  std::getline(rows, line);
  for (int i = 0; i < 3; ++i) {
    std::getline(rows, line);
    for (int j = 0; j < 3; ++j) {
      const double printed = std::stod(line.substr(static_cast<std::size_t>(1 + 10 * j), 10));
      EXPECT_NEAR(r.covariance->matrix[static_cast<std::size_t>(3 * i + j)], printed, 5e-3 * std::fabs(printed))
          << i << " " << j;
    }
  }
  // Every level of the block report, paired, with calculated − experimental.
  ASSERT_EQ(r.levels.size(), 9u);
  for (const ResultsLevel& e : r.levels) EXPECT_TRUE(same_bits(e.residual, e.energy_calc - e.energy_exp));
}

// An evaluation at the file's parameters, of the file's configuration,
// gives its chi-square to the last bit.
TEST_F(WorkedExample, AnEvaluationAtTheFileParametersGivesItsChiSquare) {
  const FitResults r = results();
  FitConfiguration config;
  config.bent = r.bent;
  config.n2 = r.N;
  config.lmax = r.lmax;
  config.vmax = r.vmax;
  config.eminl = r.eminl;
  FitLevels levels;
  LevelsWarned warned;
  const Printout quiet(-1);
  rdxenru3(config.bent, (dir_->path() / r.levels_file).string(), config.n2, config.lmax, config.vmax, levels.table,
           levels.lxpoin, warned, quiet);
  FitContext context;
  const double chi2 = evaluate(r.values(), config, levels, Asked::value, quiet.graf(), context).chi2;
  EXPECT_TRUE(same_bits(chi2, r.chi2)) << chi2 << " " << r.chi2;
}

// Without the item nothing is written and the report is the same, byte for byte.
TEST_F(WorkedExample, WithoutTheItemNothingChanges) {
  test::TempDir plain;
  std::string config = dir_->read("minuit_u3_fit.inp");
  config = std::regex_replace(config, std::regex(", results = 'fit.json'"), "");
  plain.write("minuit_u3_fit.inp", config);
  plain.write("levels.dat", dir_->read("levels.dat"));
  const test::ProcessResult r = test::run_process(U3FIT, dir_->read("commands.txt"), plain.path());
  EXPECT_EQ(r.out, fit_->out);
  EXPECT_FALSE(fs::exists(plain.path() / "fit.json"));
}

// u3predict at the fitted parameters gives the fit's calculated levels bit
// for bit, and the reference state without uncertainty.
TEST_F(WorkedExample, PredictionsAreTheFitsCalculatedLevelsBitForBit) {
  const FitResults r = results();
  const test::ProcessResult p = run_with_arguments(U3PREDICT, "fit.json --format csv", dir_->path());
  ASSERT_EQ(p.status, 0) << p.err;
  const std::vector<std::string> rows = p.out_lines();
  ASSERT_EQ(rows.size(), r.calculated.size() + 1);
  EXPECT_EQ(rows[0], "l,label,energy,sigma,extrapolated");
  for (std::size_t i = 0; i < r.calculated.size(); ++i) {
    const CalculatedLevel& c = r.calculated[i];
    const std::string expected = std::to_string(c.l) + "," + std::to_string(c.label) + "," + free_real(c.energy) + ",";
    EXPECT_EQ(rows[i + 1].substr(0, expected.size()), expected);
  }
  EXPECT_EQ(rows[1], "0,0,0.0,0.0,0");
}

// The CSV rows of u3predict on a results file, as (l, label) → cells.
std::map<std::pair<int, int>, std::vector<std::string>> csv_rows(const test::ProcessResult& p) {
  std::map<std::pair<int, int>, std::vector<std::string>> out;
  const std::vector<std::string> rows = p.out_lines();
  for (std::size_t i = 1; i < rows.size(); ++i) {
    std::vector<std::string> f;
    std::stringstream cells(rows[i] + ",");
    for (std::string cell; std::getline(cells, cell, ',');) f.push_back(cell);
    out[{std::stoi(f[0]), std::stoi(f[1])}] = f;
  }
  return out;
}

// --scale-errors multiplies the covariance by chi2/dof when it exceeds 1:
// every sigma grows by sqrt(chi2/dof); at or below 1 nothing changes, and
// the text says which.
TEST_F(WorkedExample, ScaledErrorsGrowBySqrtChi2PerDofOnlyAboveOne) {
  const std::string options = " --lmax 1 --vmax 10 --format csv";
  const auto plain = csv_rows(run_with_arguments(U3PREDICT, "fit.json" + options, dir_->path()));
  test::TempDir poor;
  poor.write("fit.json", std::regex_replace(dir_->read("fit.json"), std::regex("\"chi2_per_dof\": [^,]*,"),
                                            "\"chi2_per_dof\": 20.92,"));
  const auto scaled = csv_rows(run_with_arguments(U3PREDICT, "fit.json --scale-errors" + options, poor.path()));
  const auto kept = csv_rows(run_with_arguments(U3PREDICT, "fit.json --scale-errors" + options, dir_->path()));
  ASSERT_EQ(plain.size(), 22u);
  ASSERT_EQ(scaled.size(), plain.size());
  for (const auto& [level, cells] : plain) {
    // Equal but for rounding: sigma² sums terms of the strongly correlated
    // coefficients that nearly cancel.
    const double expected = std::stod(cells[3]) * std::sqrt(20.92);
    EXPECT_NEAR(std::stod(scaled.at(level)[3]), expected, 1e-9 * expected) << cells[1];
    EXPECT_EQ(kept.at(level), cells);
    EXPECT_EQ(scaled.at(level)[2], cells[2]);  // energies never change
  }
  const std::string said = run_with_arguments(U3PREDICT, "fit.json --scale-errors", poor.path()).out;
  EXPECT_NE(said.find(" sigma scaled by sqrt(chi2/dof) = 4.574: the fit's covariance times chi2/dof = 20.92"),
            std::string::npos) << said;
  const std::string unsaid = run_with_arguments(U3PREDICT, "fit.json --scale-errors", dir_->path()).out;
  EXPECT_NE(unsaid.find(" sigma not scaled: chi2/dof = 0.4403 is not above 1\n"), std::string::npos) << unsaid;
}

// Per-block label cuts, and the extrapolated flag: the fit saw K = 0, v <= 8.
TEST_F(WorkedExample, BlockCutsAndExtrapolatedLevels) {
  const test::ProcessResult p = run_with_arguments(
      U3PREDICT, "fit.json --lmax 2 --vmax 10 --vmax-block 1:3 --vmax-block 2:0 --format csv", dir_->path());
  ASSERT_EQ(p.status, 0) << p.err;
  const auto rows = csv_rows(p);
  std::map<int, int> highest;
  for (const auto& [level, cells] : rows) {
    highest[level.first] = std::max(highest[level.first], level.second);
    const bool beyond = level.first > 0 || level.second > 8;
    EXPECT_EQ(cells[4], beyond ? "1" : "0") << level.first << " " << level.second;
  }
  EXPECT_EQ(highest, (std::map<int, int>{{0, 10}, {1, 3}, {2, 0}}));
  const std::string text = run_with_arguments(U3PREDICT, "fit.json --lmax 2 --vmax 10 --vmax-block 1:3 --vmax-block 2:0",
                                              dir_->path()).out;
  EXPECT_NE(text.find(" 7 of 16 levels extrapolated"), std::string::npos) << text;
  const test::ProcessResult beyond =
      run_with_arguments(U3PREDICT, "fit.json --lmax 1 --vmax-block 2:3", dir_->path());
  EXPECT_EQ(beyond.status, kStatusInputError);
  EXPECT_NE(beyond.err.find("--vmax-block: block 2 is beyond lmax = 1"), std::string::npos) << beyond.err;
}

// The round trip results → u3predict → state files → linestrength: the line
// list's M² is what linestrength prints for the two written files.
TEST_F(WorkedExample, TheLineListAgreesWithLinestrengthOnTheWrittenStates) {
  const test::ProcessResult p = run_with_arguments(
      U3PREDICT, "fit.json --lmax 1 --vmax 3 --states states --lines lines.csv --lines-emax 2000", dir_->path());
  ASSERT_EQ(p.status, 0) << p.err;
  std::istringstream lines(dir_->read("lines.csv"));
  std::string row;
  std::getline(lines, row);
  int count = 0;
  while (std::getline(lines, row)) {
    std::vector<std::string> f;
    std::stringstream cells(row);
    for (std::string cell; std::getline(cells, cell, ',');) f.push_back(cell);
    ASSERT_GE(f.size(), 8u) << row;
    EXPECT_LE(std::stod(f[2]), 2000.0);
    const std::string lower = "states/K" + f[0] + "_v" + f[1] + ".state";
    const std::string upper = "states/K" + f[3] + "_v" + f[4] + ".state";
    const test::ProcessResult ls =
        test::run_process(LINESTRENGTH, "'" + lower + "' '" + upper + "'\n", dir_->path());
    ASSERT_EQ(ls.status, 0) << ls.err;
    EXPECT_EQ(ls.out, f[7] + "\n") << row;
    ++count;
  }
  EXPECT_EQ(count, 2 * 4);  // v = 0, 1 of K = 0 below 2000, each with v = 0 … 3 of K = 1
}

// A results file that is not ours, or lacks a key, or holds a covariance of
// the wrong size, is an input error naming the file and the key.
TEST_F(WorkedExample, ABadResultsFileIsAnInputErrorNamingTheFileAndTheKey) {
  const std::string good = dir_->read("fit.json");
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"{\"format\": \"something-else\"}", "is not a results file of u3fit (its member \"format\" is \"something-else\""},
      // The other files of a fit, each named for what it is.
      {fit_->out, "is not a results file of u3fit; it looks like a report of u3fit"},
      {dir_->read("levels.dat"), "it looks like a file of numbers (a levels file"},
      {dir_->read("minuit_u3_fit.inp"), "it looks like a fit configuration"},
      {dir_->read("commands.txt"), "it looks like a command stream of u3fit"},
      {"l,label,energy,sigma\n0,0,0.0,\n", "it looks like u3predict's levels in CSV"},
      {"", "it looks like an empty file"},
      {std::regex_replace(good, std::regex("\n  \"chi2\": [^\n]*"), ""), "chi2: missing"},
      {std::regex_replace(good, std::regex("\n    \\],\n    \"status\""), ",\n      [1.0, 2.0, 3.0]\n    ],\n    \"status\""),
       "covariance.matrix: 4 rows for 3 names"},
  };
  for (const Case& c : cases) {
    test::TempDir bad;
    bad.write("bad.json", c.text);
    const test::ProcessResult p = run_with_arguments(U3PREDICT, "bad.json", bad.path());
    EXPECT_EQ(p.status, kStatusInputError);
    EXPECT_NE(p.err.find("u3predict: input error: file 'bad.json'"), std::string::npos) << p.err;
    EXPECT_NE(p.err.find(c.message), std::string::npos) << p.err;
    EXPECT_TRUE(p.out.empty());
  }
}

// A block beyond LAPACK's index range is refused before anything is
// allocated, in the words of the blocks' own library: no other program's name.
TEST(U3predict, ABlockTooLargeIsRefusedNamingItsSize) {
  test::TempDir dir;
  const test::ProcessResult p = run_with_arguments(U3PREDICT, "--model 1 0.5 --n2 100000", dir.path());
  EXPECT_EQ(p.status, kStatusFatal);
  EXPECT_EQ(p.err.rfind("the block N = 100000, l = 0 has dimension 50001; its work matrices need ", 0), 0u) << p.err;
  EXPECT_NE(p.err.find("beyond the index range of LAPACK\n"), std::string::npos) << p.err;
  EXPECT_TRUE(p.out.empty());
}

// Outputs that cannot be written end the run as an output error naming the
// file or folder and the reason, after the levels went to standard output.
TEST(U3predict, AnOutputThatCannotBeWrittenIsAnOutputError) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "adir");
  dir.write("afile", "");
  for (const auto& [arguments, report] :
       {std::pair{"--lines adir", "u3predict: output error: file 'adir': cannot be written (Is a directory)\n"},
        {"--states afile", "u3predict: output error: folder 'afile': is not a folder\n"}}) {
    const test::ProcessResult p =
        run_with_arguments(U3PREDICT, std::string("--model 1 0.5 --n2 10 ") + arguments, dir.path());
    EXPECT_EQ(p.status, kStatusFatal) << arguments;
    EXPECT_EQ(p.err, report);
    EXPECT_FALSE(p.out.empty()) << arguments;
  }
}

// --version speaks as the other programs do.
TEST(U3predict, VersionNamesTheSuite) {
  test::TempDir dir;
  const test::ProcessResult p = run_with_arguments(U3PREDICT, "--version", dir.path());
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.out.rfind("u3predict (u3bend) ", 0), 0u) << p.out;
}

}  // namespace
}  // namespace u3
