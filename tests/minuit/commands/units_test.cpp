// mintio and minuit: the units other than standard input and output are the
// files "fort.n" of the working directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#include <unistd.h>

#include "driver_harness.hpp"
#include "minuit/minuit.hpp"
#include "test_functions.hpp"

namespace minuit {
namespace {

namespace fs = std::filesystem;

// Runs the body in a fresh temporary directory and restores the working
// directory and the standard units afterwards.
class InTemporaryDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("minuit_units_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    mintio(5, 6, 7);
    fs::current_path(saved_);
    fs::remove_all(dir_);
  }
  static std::string slurp(const char* name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path saved_, dir_;
};

const Fcn kParabola = [](int, std::span<double>, double& f, std::span<const double> x, int, const Futil&) {
  f = (x[0] - 2) * (x[0] - 2);
};

TEST_F(InTemporaryDirectory, ReadAndWriteUnitsAreFortFiles) {
  std::ofstream("fort.15") << "units\n 1 'A' 0 1\n\nMIGRAD\nEXIT\n";
  mintio(15, 16, 7);
  minuit(kParabola, {});
  const std::string out = slurp("fort.16");
  EXPECT_NE(out.find(" ..........MINUIT TERMINATED BY MINUIT COMMAND: EXIT\n"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists("fort.7")) << "the save unit is opened only when SAVE writes";
}

TEST_F(InTemporaryDirectory, MissingReadUnitIsAReadError) {
  mintio(17, 18, 7);
  minuit(kParabola, {});
  EXPECT_EQ(slurp("fort.18"), " ..........MINUIT TERMINATED BY UNRECOVERABLE READ ERROR ON INPUT.\n");
}

// The numbers of the last external error matrix printed (npar rows).
std::vector<double> last_matrix(const std::string& out, int npar) {
  std::istringstream rows(out.substr(out.rfind(" EXTERNAL ERROR MATRIX.")));
  std::string heading;
  std::getline(rows, heading);
  std::vector<double> v;
  for (int i = 0; i < npar * npar; ++i) {
    double x = 0;
    rows >> x;
    v.push_back(x);
  }
  return v;
}

// The error column of parameter k in the last parameter table.
double last_error(const std::string& out, int k) {
  const std::string key = "\n" + std::string(3, ' ') + std::to_string(k) + " ";
  const std::size_t at = out.rfind(key);
  return at == std::string::npos ? 0.0 : std::stod(out.substr(at + 31, 14));
}

TEST_F(InTemporaryDirectory, SaveThenSetInputRestoresParametersAndMatrix) {
  const testing::LinearLeastSquares ls;
  const auto chi2 = [&](std::span<const double> x) { return ls.chi2(x); };
  const auto fitted = testing::run_stream(
      "least squares\n 1 'a' 1 0.1\n 2 'b' 0 0.1 -5 5\n 3 'c' 1 0.1\n 4 'k' 7\n\nMIGRAD\nSAVE\nSHOW COV\nSHOW PAR\nEXIT\n", chi2);
  const std::string saved = slurp("fort.7");
  EXPECT_EQ(saved.rfind("SET TITLE\nleast squares\nPARAMETERS\n", 0), 0u) << saved;
  EXPECT_NE(saved.find("     4'k         '  0.70000E+01  0.00000E+00\n\nSET COVARIANCE     3\n"), std::string::npos)
      << "a constant reads back as a constant; the matrix follows the blank record\n" << saved;
  EXPECT_TRUE(fitted.printed(" CURRENT VALUES WILL BE SAVED ON UNIT  7: fort.7"));

  const auto restored = testing::run_stream(
      "fresh start\n 1 'a' 0 0.1\n 2 'b' 0 0.1\n 3 'c' 0 0.1\n\nSET INPUT 7 fort.7\nSHOW COV\nSHOW PAR\nEXIT\n", chi2);
  EXPECT_TRUE(restored.printed(" END OF DATA ON UNIT NO.  7")) << restored.output;
  const std::vector<double> before = last_matrix(fitted.output, 3), after = last_matrix(restored.output, 3);
  // The matrix is printed to 3 digits, the errors to 5 (and saved to 4).
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_NEAR(after[i], before[i], 1.01e-2 * std::abs(before[i])) << "matrix element " << i;
  ASSERT_GT(last_error(fitted.output, 1), 0.0);
  for (int k = 1; k <= 3; ++k)
    EXPECT_NEAR(last_error(restored.output, k), last_error(fitted.output, k), 5e-4 * last_error(fitted.output, k))
        << "error of parameter " << k;
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_NEAR(restored.calls.back().x[k], fitted.calls.back().x[k], 1e-4 * std::abs(fitted.calls.back().x[k]))
        << "parameter " << k + 1;
  EXPECT_EQ(restored.result.ending, Ending::Exit) << "reading goes back to the primary input";
}

TEST_F(InTemporaryDirectory, SavesAppendAndWithoutAMatrixSayWhy) {
  testing::run_stream("save twice\n 1 'A' 0 0.5\n\nSAVE\nMIGRAD\nSAVE\nEXIT\n", testing::parabola);
  const std::string saved = slurp("fort.7");
  EXPECT_EQ(saved.find("SET TITLE", 1), saved.rfind("SET TITLE")) << "two SAVEs, one file";
  EXPECT_EQ(saved.find("SET COVARIANCE"), saved.rfind("SET COVARIANCE")) << "the matrix only after MIGRAD";
  const auto first = testing::run_stream("save\n 1 'A' 0 0.5\n\nSAVE\nEXIT\n", testing::parabola);
  EXPECT_TRUE(first.printed(" THERE IS NO COVARIANCE MATRIX TO SAVE."));
}

TEST_F(InTemporaryDirectory, SetInputErrorsAndNesting) {
  std::ofstream("self.txt") << "SET INPUT 11 self.txt\n";
  std::ofstream("cov.txt") << "SET COVARIANCE 2\n 0.1000E+01 0.0000E+00 0.1000E+01\n";
  struct Case {
    const char* fact;
    const char* commands;
    const char* message;
    Ending ending;
  };
  const Case cases[] = {
      {"a file that does not exist", "SET INPUT 10 nofile.txt\nMIGRAD\nEXIT\n",
       " UNABLE TO OPEN FILE: nofile.txt   COMMAND IGNORED.", Ending::Exit},
      {"going back with nothing to go back to", "SET INPUT\nMIGRAD\nEXIT\n",
       " COMMAND IGNORED:  PRIMARY INPUT FILE IS ALREADY IN USE.", Ending::Exit},
      {"an unconnected unit without a name", "SET INPUT 33\nMIGRAD\nEXIT\n",
       " ..........MINUIT TERMINATED BY UNRECOVERABLE READ ERROR ON INPUT.", Ending::ReadError},
      {"a file that reads itself", "SET INPUT 11 self.txt\nMIGRAD\nEXIT\n",
       " COMMAND IGNORED:  INPUT FILES ALREADY NESTED 10 DEEP.", Ending::Exit},
      {"a matrix of the wrong size", "SET INPUT 12 'cov.txt'\nMIGRAD\nEXIT\n",
       " SET COVARIANCE:   2 PARAMETERS IN THE MATRIX,   3 VARIABLE.  MATRIX IGNORED.", Ending::Exit},
  };
  for (const Case& c : cases) {
    const auto run = testing::run_stream(std::string("inputs\n 1 'A' 0 0.5\n 2 'B' 0 0.5\n 3 'C' 0 0.5\n\n") + c.commands,
                                         testing::parabola);
    EXPECT_TRUE(run.printed(c.message)) << c.fact << "\n" << run.output;
    EXPECT_EQ(run.result.ending, c.ending) << c.fact;
  }
}

}  // namespace
}  // namespace minuit
