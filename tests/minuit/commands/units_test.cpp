// minuit on its units: the units other than standard input and output are the
// files "fort.n" of the working directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#include <unistd.h>

#include "driver_harness.hpp"
#include "minuit/minuit.hpp"
#include "minuit/records/command_reader.hpp"
#include "test_functions.hpp"

namespace minuit {
namespace {

namespace fs = std::filesystem;

// Runs the body in a fresh temporary directory and restores the working
// directory afterwards.
class InTemporaryDirectory : public ::testing::Test {
 protected:
  // Each process gets its own directory, named by its process id. The working directory moves into
  // it because the fort.n files are resolved relative to it.
  void SetUp() override {
    saved_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("minuit_units_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  // The old working directory is restored before the temporary one is removed, so the process
  // never stands in a deleted directory.
  void TearDown() override {
    fs::current_path(saved_);
    fs::remove_all(dir_);
  }
  // Reads a whole file as text; a file that cannot be opened gives an empty string.
  static std::string slurp(const char* name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path saved_, dir_;
};

// A plain FCN without the view, least at x = 2.
const Fcn kParabola = [](int, std::span<double>, double& f, std::span<const double> x, int, const Futil&) {
  f = (x[0] - 2) * (x[0] - 2);
};

// The three units are read, write and save: commands come from fort.15 and the printout goes to
// fort.16.
TEST_F(InTemporaryDirectory, ReadAndWriteUnitsAreFortFiles) {
  std::ofstream("fort.15") << "units\n 1 'A' 0 1\n\nMIGRAD\nEXIT\n";
  minuit(kParabola, {}, {15, 16, 7});
  const std::string out = slurp("fort.16");
  EXPECT_NE(out.find(" ..........MINUIT TERMINATED BY MINUIT COMMAND: EXIT\n"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists("fort.7")) << "the save unit is opened only when SAVE writes";
}

// Without fort.17 the very first read fails, so the termination line is the whole of fort.18.
TEST_F(InTemporaryDirectory, MissingReadUnitIsAReadError) {
  minuit(kParabola, {}, {17, 18, 7});
  EXPECT_EQ(slurp("fort.18"), " ..........MINUIT TERMINATED BY UNRECOVERABLE READ ERROR ON INPUT.\n");
}

// The numbers of the last external error matrix printed (npar rows).
std::vector<double> last_matrix(const std::string& out, int npar) {
  // The numbers come after the heading of the last matrix printed, npar·npar of them in row order.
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
  // The row starts after a newline, with three blanks before k, which matches single-digit numbers
  // only. The error is the 14 characters starting 30 columns into that row; 0 means the row was
  // not found.
  const std::string key = "\n" + std::string(3, ' ') + std::to_string(k) + " ";
  const std::size_t at = out.rfind(key);
  return at == std::string::npos ? 0.0 : std::stod(out.substr(at + 31, 14));
}

TEST_F(InTemporaryDirectory, SaveThenSetInputRestoresParametersAndMatrix) {
  const testing::LinearLeastSquares ls;
  const auto chi2 = [&](std::span<const double> x) { return ls.chi2(x); };
  // The saved file, fort.7, must start with the title and the definitions. The constant k comes
  // back as a constant, with step 0, and SET COVARIANCE 3 follows the blank record, one row per
  // variable parameter.
  const auto fitted = testing::run_stream(
      "least squares\n 1 'a' 1 0.1\n 2 'b' 0 0.1 -5 5\n 3 'c' 1 0.1\n 4 'k' 7\n\nMIGRAD\nSAVE\nSHOW COV\nSHOW PAR\nEXIT\n", chi2);
  const std::string saved = slurp("fort.7");
  EXPECT_EQ(saved.rfind("SET TITLE\nleast squares\nPARAMETERS\n", 0), 0u) << saved;
  EXPECT_NE(saved.find("     4'k         ' 7E+00 0E+00\n\nSET COVARIANCE     3\n"), std::string::npos)
      << "a constant reads back as a constant; the matrix follows the blank record\n" << saved;
  EXPECT_TRUE(fitted.printed(" CURRENT VALUES WILL BE SAVED ON UNIT  7: fort.7"));

  // The fresh start defines zero values; SET INPUT 7 fort.7 reads the saved commands over them and
  // then returns to the primary input at end of data.
  const auto restored = testing::run_stream(
      "fresh start\n 1 'a' 0 0.1\n 2 'b' 0 0.1\n 3 'c' 0 0.1\n\nSET INPUT 7 fort.7\nSHOW COV\nSHOW PAR\nEXIT\n", chi2);
  EXPECT_TRUE(restored.printed(" END OF DATA ON UNIT NO.  7")) << restored.output;
  // Everything reads back exactly: the matrix, the errors from it, the values
  // (the limited one through its internal value, to a rounding).
  EXPECT_EQ(last_matrix(restored.output, 3), last_matrix(fitted.output, 3));
  // Guards the comparison below, since last_error gives 0 for a row it cannot find.
  ASSERT_GT(last_error(fitted.output, 1), 0.0);
  for (int k = 1; k <= 3; ++k)
    EXPECT_EQ(last_error(restored.output, k), last_error(fitted.output, k)) << "error of parameter " << k;
  for (std::size_t k : {0, 2, 3})
    EXPECT_EQ(restored.calls.back().x[k], fitted.calls.back().x[k]) << "parameter " << k + 1;
  // The limited parameter is rebuilt from its internal value, so it may differ by a rounding:
  // 4e-16 scaled by 5, its limit.
  EXPECT_NEAR(restored.calls.back().x[1], fitted.calls.back().x[1], 4e-16 * 5) << "parameter 2, limited";
  EXPECT_EQ(restored.result.ending, Ending::Exit) << "reading goes back to the primary input";
}

// Every definition SAVE writes fits in the 80 columns a record is read to,
// with the value exact and, where they fit, the error and limits too.
TEST_F(InTemporaryDirectory, SavedDefinitionsFitTheirRecords) {
  // The cases test a long name, a value needing all 17 digits, a tiny value and step, and limits
  // whose digits cannot all fit beside the value.
  testing::run_stream(
      "exact\n"
      " 1 'long name1' 0.30000000000000004 0.1\n"
      " 2 'B' -1.2345678901234567e-120 1e-121\n"
      " 4 'D' 0.5 0.1 -0.125 0.875\n"
      " 9 'C' 0.1 0.1 -0.12345678901234568 0.98765432109876543\n\nSAVE\nEXIT\n",
      testing::parabola);
  std::istringstream saved(slurp("fort.7"));
  std::string line;
  // Skips the title lines up to the PARAMETERS record.
  while (std::getline(saved, line) && line != "PARAMETERS") {
  }
  std::vector<Definition> d;
  // The blank record ends the definitions; each must fit kRecordLength and parse back as a
  // definition.
  while (std::getline(saved, line) && !line.empty()) {
    EXPECT_LE(line.size(), kRecordLength) << line;
    d.push_back(read_definition(line));
    EXPECT_EQ(d.back().kind, Definition::Kind::Define) << line;
  }
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].value, 0.30000000000000004);
  EXPECT_EQ(d[0].name, "long name1");
  EXPECT_EQ(d[1].value, -1.2345678901234567e-120);
  EXPECT_EQ(d[1].step, 1e-121);
  EXPECT_NEAR(d[2].value, 0.5, 1e-15) << "limited: through its internal value";
  EXPECT_EQ(d[2].lower, -0.125);
  EXPECT_EQ(d[2].upper, 0.875);
  EXPECT_EQ(d[3].number, 9);
  EXPECT_NEAR(d[3].value, 0.1, 1e-15) << "the value stays exact when the limits must lose digits";
  EXPECT_NEAR(d[3].upper, 0.98765432109876543, 1e-6);
}

// A second SAVE appends to fort.7, so only one title follows the first. The first SAVE, made
// before MIGRAD, had no matrix to write, so only one SET COVARIANCE appears.
TEST_F(InTemporaryDirectory, SavesAppendAndWithoutAMatrixSayWhy) {
  testing::run_stream("save twice\n 1 'A' 0 0.5\n\nSAVE\nMIGRAD\nSAVE\nEXIT\n", testing::parabola);
  const std::string saved = slurp("fort.7");
  EXPECT_EQ(saved.find("SET TITLE", 1), saved.rfind("SET TITLE")) << "two SAVEs, one file";
  EXPECT_EQ(saved.find("SET COVARIANCE"), saved.rfind("SET COVARIANCE")) << "the matrix only after MIGRAD";
  const auto first = testing::run_stream("save\n 1 'A' 0 0.5\n\nSAVE\nEXIT\n", testing::parabola);
  EXPECT_TRUE(first.printed(" THERE IS NO COVARIANCE MATRIX TO SAVE."));
}

TEST_F(InTemporaryDirectory, SetInputErrorsAndNesting) {
  // self.txt reads itself until the nesting depth runs out; cov.txt holds a 2×2 matrix although
  // three parameters are variable; fort.9 asks to rewind the unit being read; more.txt holds one
  // harmless command; adir is a directory.
  std::ofstream("self.txt") << "SET INPUT 11 self.txt\n";
  std::ofstream("cov.txt") << "SET COVARIANCE 2\n 0.1000E+01 0.0000E+00 0.1000E+01\n 0 0 0.5\n";
  std::ofstream("fort.9") << "SET INPREW 9\n";
  std::ofstream("more.txt") << "SHOW VERSION\n";
  fs::create_directory("adir");
  struct Case {
    const char* fact;
    const char* commands;
    const char* message;
    Ending ending;
    // Empty when the run ends without a problem reported to the calling program.
    std::string problem = {};  // reported to the calling program
  };
  const Case cases[] = {
      {"a file that does not exist", "SET INPUT 10 nofile.txt\nMIGRAD\nEXIT\n",
       " UNABLE TO OPEN FILE: nofile.txt   COMMAND IGNORED.", Ending::Exit},
      {"going back with nothing to go back to", "SET INPUT\nMIGRAD\nEXIT\n",
       " COMMAND IGNORED:  PRIMARY INPUT FILE IS ALREADY IN USE.", Ending::Exit},
      {"an unconnected unit without a name", "SET INPUT 33\nMIGRAD\nEXIT\n",
       " UNIT 33 IS NOT OPENED.\n ..........MINUIT TERMINATED BY UNRECOVERABLE READ ERROR ON INPUT.", Ending::ReadError,
       "file 'fort.33': cannot be opened (No such file or directory)"},
      {"a file that reads itself", "SET INPUT 11 self.txt\nMIGRAD\nEXIT\n",
       " COMMAND IGNORED:  INPUT FILES ALREADY NESTED 10 DEEP.", Ending::Exit},
      {"a matrix for the variable parameters, whatever its n", "SET INPUT 12 'cov.txt'\nSHOW COV\nEXIT\n",
       " EXTERNAL ERROR MATRIX.    NDIM=  50    NPAR=  3    ERR DEF=  1.00", Ending::Exit},
      {"rewinding the unit being read", "SET INPUT 9\nMIGRAD\nEXIT\n",
       " COMMAND IGNORED:  UNIT  9 IS BEING READ AND CANNOT BE REWOUND.", Ending::Exit},
      {"a name that starts with a dot", "SET INPUT ./more.txt\nEXIT\n", " THIS IS MINUIT VERSION:96.03", Ending::Exit},
      {"a directory", "SET INPUT 'adir'\nMIGRAD\nEXIT\n", " UNABLE TO OPEN FILE: adir   COMMAND IGNORED.",
       Ending::Exit},
      // Opened, but its first read fails.
      {"a file that cannot be read", "SET INPUT 13 '/proc/self/mem'\nMIGRAD\nEXIT\n",
       " ..........MINUIT TERMINATED BY UNRECOVERABLE READ ERROR ON INPUT.", Ending::ReadError,
       "file '/proc/self/mem': cannot be read (Input/output error)"},
  };
  // Each case runs alone after the same three parameters, checking the message, the ending and the
  // reported problem.
  for (const Case& c : cases) {
    const auto run = testing::run_stream(std::string("inputs\n 1 'A' 0 0.5\n 2 'B' 0 0.5\n 3 'C' 0 0.5\n\n") + c.commands,
                                         testing::parabola);
    EXPECT_TRUE(run.printed(c.message)) << c.fact << "\n" << run.output;
    EXPECT_EQ(run.result.ending, c.ending) << c.fact;
    EXPECT_EQ(run.result.problem, c.problem) << c.fact;
  }
}

}  // namespace
}  // namespace minuit
