// u3fit as a whole process: the minimiser's command stream on standard
// input, the fit configuration and the levels in the working directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/run.hpp"
#include "tests/run_process.hpp"

namespace u3::test {
namespace {

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int count_lines_starting(const ProcessResult& r, const std::string& prefix) {
  int n = 0;
  for (const std::string& line : r.out_lines()) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

// The values of the final parameter block (the lines with three leading
// blanks that the objective prints on its IFLAG 3 call), by name.
std::map<std::string, double> final_parameters(const ProcessResult& r) {
  std::map<std::string, double> p;
  static const std::regex value(R"((P[1-4][1-7]) =\s*(\S+))");
  for (const std::string& line : r.out_lines()) {
    if (line.rfind("   ", 0) != 0 || line.find("BODY") == std::string::npos) continue;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), value); it != std::sregex_iterator(); ++it)
      p[(*it)[1]] = std::stod((*it)[2]);
  }
  return p;
}

// A small linear-case configuration: N = 4, blocks l = 0 and 1.
void write_small_case(const TempDir& dir, int iprint, const std::string& lmax = "1") {
  dir.write("minuit_u3_fit.inp", "&inp0 bent = F, dtfl = 'levels.dat' /\n&inp1 n2 = 4, lmax = " + lmax +
                                     ", vmax = 4, eminl = T /\n&inp2 iprint = " + std::to_string(iprint) + " /\n");
  dir.write("levels.dat", "3\n 0.0 0.0 0 0\n 100.0 1.0 2 0\n 300.0 2.0 3 1\n");
}

const std::string kSmallDeck =
    "small case\n"
    "1 'P11' 50.0 0\n"
    "4 'P23' 1.0 0\n"
    "\n";

// The parabolic errors of the free parameters in the last HESSE table: rows
// "  NO. NAME VALUE ERROR ..." whose error is a number (not "constant").
std::map<std::string, double> hesse_errors(const std::string& out) {
  std::map<std::string, double> errors;
  const std::size_t at = out.rfind("FROM HESSE");
  if (at == std::string::npos) return errors;
  std::istringstream lines(out.substr(at));
  std::string line;
  while (std::getline(lines, line) && line.rfind(" **********", 0) != 0) {
    std::istringstream row(line);
    int number;
    std::string name, value, error;
    if (!(row >> number >> name >> value >> error)) continue;
    try {
      errors[name] = std::stod(error);
    } catch (const std::invalid_argument&) {
    }
  }
  return errors;
}

TEST(U3fit, ShippedExamplesRecoverTheParametersThatMadeTheirLevels) {
  for (const char* example : {"fit-linear", "fit-bent"}) {
    const std::filesystem::path src = std::filesystem::path(U3_SOURCE_DIR) / "examples" / example;
    TempDir dir;
    for (const char* f : {"minuit_u3_fit.inp", "levels.dat"}) dir.write(f, file_text(src / f));
    ProcessResult r = run_process(U3FIT, file_text(src / "commands.txt"), dir.path(), 120);
    ASSERT_EQ(r.status, 0) << example << "\n" << r.err;
    EXPECT_NE(r.out.find("STATUS=CONVERGED"), std::string::npos) << example;
    EXPECT_EQ(r.out.find("NOT POS"), std::string::npos) << example << ": the free parameters are determined";
    std::map<std::string, double> fitted = final_parameters(r);
    const std::map<std::string, double> errors = hesse_errors(r.out);
    // truth.txt holds the definitions of the known values: number 'name' value 0.
    std::istringstream truth(file_text(src / "truth.txt"));
    int number;
    std::string name;
    double value, step;
    int checked = 0;
    while (truth >> number >> name >> value >> step) {
      name = name.substr(1, name.size() - 2);
      ASSERT_TRUE(fitted.count(name)) << example << " " << name;
      EXPECT_NEAR(fitted[name], value, 0.03 * std::fabs(value)) << example << " " << name;
      // A free parameter lands within four of its errors of the value that made the data.
      if (errors.count(name)) {
        EXPECT_NEAR(fitted[name], value, 4.0 * errors.at(name)) << example << " " << name;
      }
      ++checked;
    }
    EXPECT_GE(checked, 4);
    EXPECT_EQ(count_lines_starting(r, " CHISQRE = "), 1) << "CALL FCN 3 then EXIT makes one final call";
  }
}

// With SET GRADIENT the fit gives its own derivatives: the check accepts
// them at the start and at the minimum, and MIGRAD with them ends where it
// ends without them.
TEST(U3fit, SetGradientReachesTheMinimumOfTheNumericalFit) {
  const std::filesystem::path src = std::filesystem::path(U3_SOURCE_DIR) / "examples" / "fit-bent";
  TempDir dir;
  for (const char* f : {"minuit_u3_fit.inp", "levels.dat"}) dir.write(f, file_text(src / f));
  const std::string commands = file_text(src / "commands.txt");
  const std::string definitions = commands.substr(0, commands.find("\n\n") + 2);
  const std::string fit = "MIGRAD\nCALL FCN 3\n";
  const ProcessResult numerical = run_process(U3FIT, definitions + fit + "EXIT 1\n", dir.path(), 120);
  // The second SET GRADIENT checks the derivatives again at the minimum.
  const ProcessResult exact =
      run_process(U3FIT, definitions + "SET GRADIENT\n" + fit + "SET GRADIENT\nEXIT 1\n", dir.path(), 120);
  ASSERT_EQ(exact.status, 0) << exact.err;
  EXPECT_EQ(count_lines_starting(exact, " CHECK OF GRADIENT CALCULATION IN FCN"), 2);
  std::size_t good = 0;
  for (std::size_t at = exact.out.find("    GOOD"); at != std::string::npos; at = exact.out.find("    GOOD", at + 1))
    ++good;
  EXPECT_EQ(good, 8u) << "P11, P22, P23 and P43 at the start and at the minimum" << exact.out;
  EXPECT_EQ(exact.out.find("DOES NOT ACCEPT"), std::string::npos) << exact.out;
  EXPECT_NE(exact.out.find("STATUS=CONVERGED"), std::string::npos);
  std::map<std::string, double> a = final_parameters(numerical), b = final_parameters(exact);
  for (const char* name : {"P11", "P22", "P23", "P43"}) EXPECT_NEAR(a[name], b[name], 1e-4 * std::fabs(a[name])) << name;
  const auto chisqre = [](const std::string& out) { return out.substr(out.find(" CHISQRE = "), 45); };
  EXPECT_EQ(chisqre(exact.out), chisqre(numerical.out));
}

// H = n̂ − n̂²/2 puts n = 0 (the reference) and n = 2 of block 0 at the same
// energy: there the fit leaves its derivatives undefined, and the check
// shows NONE for each free parameter and refuses them; a little away it
// gives them and the check accepts them.
TEST(U3fit, SetGradientAtADegenerateLevelShowsNoDerivatives) {
  TempDir dir;
  dir.write("minuit_u3_fit.inp",
            "&inp0 bent = F, dtfl = 'levels.dat' /\n&inp1 n2 = 4, lmax = 0, vmax = 4, eminl = F /\n"
            "&inp2 iprint = -1 /\n");
  dir.write("levels.dat", "3\n0.0 0.0 0 0\n0.5 0.1 2 0\n-3.0 0.1 4 0\n");
  const auto stream = [](const char* p21) {
    std::string s = "degenerate\n1 'P11' 1.0 0.1\n2 'P21' " + std::string(p21) + " 0.01\n";
    int k = 3;
    for (const char* name : {"P22", "P23", "P31", "P32", "P33", "P41", "P42", "P43", "P44", "P45", "P46", "P47"})
      s += std::to_string(k++) + " '" + name + "' 0\n";
    return s + "\nSET GRADIENT\nEXIT 1\n";
  };
  const ProcessResult degenerate = run_process(U3FIT, stream("-0.5"), dir.path(), 60);
  ASSERT_EQ(degenerate.status, 0) << degenerate.err;
  EXPECT_EQ(count_lines_starting(degenerate, " CHECK OF GRADIENT CALCULATION IN FCN"), 1);
  std::size_t none = 0;
  for (const std::string& line : degenerate.out_lines()) none += line.ends_with("    NONE") ? 1 : 0;
  EXPECT_EQ(none, 2u) << degenerate.out;
  EXPECT_NE(degenerate.out.find(" MINUIT DOES NOT ACCEPT DERIVATIVE CALCULATIONS BY FCN"), std::string::npos);

  const ProcessResult apart = run_process(U3FIT, stream("-0.4"), dir.path(), 60);
  ASSERT_EQ(apart.status, 0) << apart.err;
  EXPECT_EQ(apart.out.find("DOES NOT ACCEPT"), std::string::npos) << apart.out;
}

// The results file says whether the fit converged: the last minimising
// command decides, and a clean HESSE after a MIGRAD stopped by its call
// limit does not make it converged, though the status word is HESSE's.
TEST(U3fit, ResultsFileTellsWhetherTheLastMinimisationConverged) {
  const std::filesystem::path src = std::filesystem::path(U3_SOURCE_DIR) / "examples" / "water-bend";
  const std::string commands = file_text(src / "commands.txt");
  const std::string definitions = commands.substr(0, commands.find("\n\n") + 2);
  struct Case {
    const char* stream;
    bool converged;
  };
  for (const Case c : {Case{"MIGRAD 40\nHESSE\n", false}, Case{"MIGRAD\nHESSE\n", true},
                       Case{"MIGRAD 40\nMIGRAD\n", true}, Case{"MIGRAD\nMIGRAD 2\nHESSE\n", false}}) {
    TempDir dir;
    dir.write("levels.dat", file_text(src / "levels.dat"));
    std::string config = file_text(src / "minuit_u3_fit.inp");
    config = config.substr(0, config.find("&inp2")) + "&inp2 iprint = -1, results = 'fit.json' /\n";
    dir.write("minuit_u3_fit.inp", config);
    const ProcessResult r = run_process(U3FIT, definitions + c.stream + "CALL FCN 3\nEXIT\n", dir.path(), 120);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string results = file_text(dir.path() / "fit.json");
    EXPECT_NE(results.find(std::string("\"converged\": ") + (c.converged ? "true" : "false")), std::string::npos)
        << c.stream << results.substr(0, 2000);
    // HESSE ends cleanly each time: its status word alone would pass them all.
    static const std::regex clean(R"re("minimizer_status": "(OK|SUCCESSFUL|CONVERGED)")re");
    EXPECT_TRUE(std::regex_search(results, clean)) << c.stream << results.substr(0, 2000);
  }
}

// A converged MIGRAD is spoilt by a later command that leaves a failed
// status, one row per status word. With P21 free the linear example's
// P11, P21, P22 and P23 are correlated to 1 - 3e-6: MIGRAD converges, and
// HESSE finds the matrix not positive-definite; MINOS with 5 calls finds
// no crossing. After a clean HESSE or MINOS the flag stays.
TEST(U3fit, ConvergedFlagSpoiltByEachFailedStatusAfterMigrad) {
  const std::filesystem::path examples = std::filesystem::path(U3_SOURCE_DIR) / "examples";
  struct Case {
    const char* example;
    const char* stream;
    const char* status;
    bool converged;
  };
  const Case cases[] = {
      {"water-bend", "MIGRAD\nHESSE\n", "OK", true},
      {"fit-linear", "MIGRAD\nHESSE\n", "NOT POSDEF", false},
      {"water-bend", "MIGRAD\nMINOS\n", "SUCCESSFUL", true},
      {"water-bend", "MIGRAD\nMINOS 5\n", "FAILURE", false},
  };
  for (const Case& c : cases) {
    const std::filesystem::path src = examples / c.example;
    std::string commands = file_text(src / "commands.txt");
    commands = commands.substr(0, commands.find("\n\n") + 2);
    if (std::string(c.example) == "fit-linear") commands.replace(commands.find("'P21'    -2.0    0"), 18, "'P21' -2.0 0.1");
    TempDir dir;
    dir.write("levels.dat", file_text(src / "levels.dat"));
    std::string config = file_text(src / "minuit_u3_fit.inp");
    config = config.substr(0, config.find("&inp2")) + "&inp2 iprint = -1, results = 'fit.json' /\n";
    dir.write("minuit_u3_fit.inp", config);
    const ProcessResult r = run_process(U3FIT, commands + c.stream + "CALL FCN 3\nEXIT\n", dir.path(), 120);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("FROM MIGRAD    STATUS=CONVERGED"), std::string::npos) << c.example << ": " << c.stream;
    const std::string results = file_text(dir.path() / "fit.json");
    EXPECT_NE(results.find(std::string("\"minimizer_status\": \"") + c.status + "\""), std::string::npos)
        << c.example << ": " << c.stream << results.substr(0, 2000);
    EXPECT_NE(results.find(std::string("\"converged\": ") + (c.converged ? "true" : "false")), std::string::npos)
        << c.example << ": " << c.stream;
  }
}

TEST(U3fit, FinalCallPrintsReportsEchoAndTheSevenLines) {
  TempDir dir;
  write_small_case(dir, -1);
  ProcessResult r = run_process(U3FIT, kSmallDeck + "CALL FCN 3\nEXIT\n", dir.path(), 60);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_lines_starting(r, "NUMBER OF DATA"), 0) << "print level -1 prints no summary";
  EXPECT_EQ(count_lines_starting(r, "    LINEAR CASE      N2 =    4    VIBR. ANG. MOM. ="), 2)
      << "IFLAG 3 forces the block report of every l";
  EXPECT_EQ(count_lines_starting(r, " ONE BODY ::  P11 =      50.000    "), 1) << "the evaluation's echo, one blank";
  EXPECT_EQ(count_lines_starting(r, "   ONE BODY ::  P11 =      50.000    "), 1) << "the objective's block, three blanks";
  EXPECT_EQ(count_lines_starting(r, "   TWO BODY ::  P21 =     0.00000     P22 =     0.00000     P23 =     1.00000    "), 1);
  EXPECT_EQ(count_lines_starting(r, "   FOUR BODY (iii)::  P47 =     0.00000    "), 1);
  // Two fitted data (the level with error 0 is not counted).
  static const std::regex chi_line(R"( CHISQRE = ( {0,14}\S+)  SDEV = ( {0,14}\S+))");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, chi_line)) << r.out;
  EXPECT_EQ(m[1].str().size(), 15u);
  const double chi2 = std::stod(m[1]), sdev = std::stod(m[2]);
  EXPECT_NEAR(sdev, std::sqrt(chi2 / 2.0), 1e-6 * (1 + sdev));
}

TEST(U3fit, SummaryLinesAndReportsFollowThePrintLevel) {
  struct Case {
    int iprint;
    int summaries;  // one per evaluation at print level 0 and above
    int reports;    // block report lines per evaluation and block above 0, and on the IFLAG 3 call
  };
  // Five evaluations: IFLAG 1 and 4 at the start, two CALL FCN 4, the final IFLAG 3.
  for (const Case c : {Case{-1, 0, 2}, Case{0, 5, 2}, Case{1, 5, 10}}) {
    TempDir dir;
    write_small_case(dir, c.iprint);
    ProcessResult r = run_process(U3FIT, kSmallDeck + "CALL FCN 4\nCALL FCN 4\nEXIT\n", dir.path(), 60);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count_lines_starting(r, "NUMBER OF DATA = "), c.summaries) << "iprint " << c.iprint;
    EXPECT_EQ(count_lines_starting(r, "    LINEAR CASE "), c.reports) << "iprint " << c.iprint;
  }
}

TEST(U3fit, FcnIflagLineOnlyAfterAnEvaluationAtPrintLevelTwo) {
  TempDir dir;
  write_small_case(dir, 2);
  ProcessResult one = run_process(U3FIT, kSmallDeck + "EXIT\n", dir.path(), 60);
  EXPECT_EQ(count_lines_starting(one, " FCN iflag = "), 0) << "the very first call never prints it";
  ProcessResult two = run_process(U3FIT, kSmallDeck + "END\n" + kSmallDeck + "EXIT\n", dir.path(), 60);
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(count_lines_starting(two, " FCN iflag =  1"), 1) << "the first call of the second block prints it";
}

TEST(U3fit, EveryEndingOfTheCommandStreamHasStatusZero) {
  struct Case {
    const char* ending;
    const char* last_line;
  };
  const Case cases[] = {
      {"STOP\n", " ..........MINUIT TERMINATED BY MINUIT COMMAND: STOP"},
      {"EXIT\n", " ..........MINUIT TERMINATED BY MINUIT COMMAND: EXIT"},
      {"RETURN\n", " ..........MINUIT TERMINATED AND RETURNS TO USER PROGRAM."},
      {"", " ..........MINUIT TERMINATED BY END-OF-DATA ON PRIMARY INPUT FILE."},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_small_case(dir, -1);
    ProcessResult r = run_process(U3FIT, kSmallDeck + c.ending, dir.path(), 60);
    EXPECT_EQ(r.status, 0) << c.ending << r.err;
    std::vector<std::string> lines = r.out_lines();
    while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) lines.pop_back();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().substr(0, std::string(c.last_line).size()), c.last_line) << c.ending;
  }
}

TEST(U3fit, BrokenInputsEndTheRunAsDocumented) {
  {
    TempDir dir;  // no configuration at all
    ProcessResult r = run_process(U3FIT, kSmallDeck + "EXIT\n", dir.path(), 60);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("minuit_u3_fit.inp"), std::string::npos) << r.err;
  }
  {
    TempDir dir;
    write_small_case(dir, 0);
    std::filesystem::remove(dir.path() / "levels.dat");
    ProcessResult r = run_process(U3FIT, kSmallDeck + "EXIT\n", dir.path(), 60);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("levels.dat"), std::string::npos) << r.err;
  }
  {
    TempDir dir;
    write_small_case(dir, 0, "5");  // lmax above N = 4
    ProcessResult r = run_process(U3FIT, kSmallDeck + "EXIT\n", dir.path(), 60);
    EXPECT_EQ(r.status, kStatusInputError);
    EXPECT_EQ(r.err, "STOP LMX > N2, SAYONARA \n");
    EXPECT_EQ(r.out.find("NUMBER OF DATA"), std::string::npos) << "nothing of the evaluation is written";
  }
}

}  // namespace
}  // namespace u3::test
