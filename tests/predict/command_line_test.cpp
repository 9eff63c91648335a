/*
 * Checks how parse_predict_command_line reads the three sources of a prediction: a results file,
 * --parameters with --n2 and a shape, or --model eps xi. It also checks that every rejected
 * command line raises an InputError, wrapped in a fixed prefix and a pointer to --help.
 * read_parameters is tested on good and bad text, and read_parameters_file on paths that cannot be
 * opened or read.
 */
#include "predict/command_line.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "common/run.hpp"
#include "formats/parameters_file.hpp"
#include "tests/run_process.hpp"
#include "tests/support.hpp"

namespace u3 {
namespace {

PredictOptions parse(std::vector<std::string> args) {
  // The parser expects argv order, so the program name is put first and the options start at index
  // 1.
  args.insert(args.begin(), "u3predict");
  return parse_predict_command_line(args);
}

TEST(PredictCommandLine, TheThreeSourcesAndTheirOptions) {
  const PredictOptions r = parse({"fit.json", "--lmax", "3", "--vmax", "8", "--emax", "9000", "--format", "csv",
                                  "--states", "st", "--lines", "lines.csv", "--lines-emax", "2000"});
  EXPECT_EQ(r.source, PredictSource::results);
  EXPECT_EQ(r.input, "fit.json");
  // lmax and vmax are optional and dereferenced here, so a missing value would make the check
  // itself fail.
  EXPECT_EQ(*r.lmax, 3);
  EXPECT_EQ(*r.vmax, 8);
  EXPECT_EQ(r.emax, 9000.0);
  EXPECT_EQ(r.format, LevelFormat::csv);
  EXPECT_EQ(r.states_dir, "st");
  EXPECT_EQ(r.lines_file, "lines.csv");
  EXPECT_EQ(r.lines_emax, 2000.0);
  const PredictOptions p = parse({"--parameters", "p.txt", "--n2", "44", "--linear", "--eminl"});
  EXPECT_EQ(p.source, PredictSource::parameters);
  EXPECT_FALSE(*p.bent);
  EXPECT_TRUE(p.eminl);
  // The --model source takes two values, eps then xi, in that order.
  const PredictOptions m = parse({"--model", "1000", "0.8", "--n2", "44"});
  EXPECT_EQ(m.source, PredictSource::model);
  EXPECT_EQ(m.eps, 1000.0);
  EXPECT_EQ(m.xi, 0.8);
  EXPECT_FALSE(m.bent);
  // --help needs no source, and --version is still recognised after a results file.
  EXPECT_TRUE(parse({"--help"}).help);
  EXPECT_TRUE(parse({"fit.json", "--version"}).version);
}

TEST(PredictCommandLine, EveryMistakeNamesTheOption) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{}, "no results file, --parameters or --model given"},
      {{"a.json", "b.json"}, "give one of a results file, --parameters and --model"},
      {{"a.json", "--frobnicate"}, "unknown option '--frobnicate'"},
      {{"a.json", "--lmax"}, "--lmax needs a value"},
      {{"a.json", "--lmax", "x"}, "--lmax: 'x' is not an integer"},
      {{"a.json", "--lmax", "-1"}, "--lmax: -1 is negative"},
      {{"a.json", "--emax", "1e999"}, "--emax: '1e999' is outside the range of its type"},
      {{"a.json", "--format", "xml"}, "--format: 'xml' is not text, csv or json"},
      {{"a.json", "--n2", "44"}, "--n2 comes from the results file"},
      {{"a.json", "--bent"}, "--bent and --linear come from the results file"},
      {{"--parameters", "p.txt", "--bent"}, "--parameters needs --n2 N"},
      {{"--parameters", "p.txt", "--n2", "44"}, "--parameters needs --bent or --linear"},
      {{"--model", "1000", "0.8", "--n2", "1"}, "--n2: 1 is below 2"},
      {{"--model", "1000"}, "--model needs a value"},
      {{"--model", "1000", "0.8", "--n2", "4", "--bent", "--linear"}, "--bent and --linear exclude each other"},
      {{"--model", "1000", "0.8", "--n2", "4", "--lmax", "5"}, "--lmax: 5 exceeds N"},
      {{"a.json", "--vmax-block", "1"}, "--vmax-block: '1' is not BLOCK:VMAX (two integers, as 1:6)"},
      {{"a.json", "--vmax-block", "1:x"}, "--vmax-block: '1:x' is not BLOCK:VMAX (two integers, as 1:6)"},
      {{"a.json", "--vmax-block", "-1:4"}, "--vmax-block: block -1 is negative"},
      {{"a.json", "--vmax-block", "1:4", "--vmax-block", "1:5"}, "--vmax-block: block 1 given twice"},
      {{"--model", "1000", "0.8", "--n2", "4", "--scale-errors"},
       "--scale-errors needs a results file (only a fit has a chi2/dof)"},
  };
  for (const Case& c : cases) {
    try {
      parse(c.args);
      // Reaching this line means the arguments were accepted. An exception other than InputError
      // is not caught and fails the test.
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const InputError& e) {
      // Every message is wrapped as "command line: " + message + " (u3predict --help shows the
      // usage)".
      EXPECT_EQ(std::string(e.what()), std::string("command line: ") + c.message + " (u3predict --help shows the usage)");
    }
  }
}

TEST(ParametersFile, FourteenRealsOverAnyLinesOrAnInputErrorNamingTheCoefficient) {
  // Values may be split across lines and separated by commas. Once fourteen are read, whatever
  // follows on that line is ignored.
  std::istringstream good("1500.0 0 10\n-38.0, 0 0 0 0 0 0 0 0\n-0.002 0   trailing words\n");
  const Hampar p = read_parameters(good, "file 'p.txt'");
  // Slots 0, 3 and 12 hold P11, P23 and P46, the first, fourth and thirteenth values read.
  EXPECT_EQ(p[0], 1500.0);
  EXPECT_EQ(p[3], -38.0);
  EXPECT_EQ(p[12], -0.002);
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"1 2 3\n", "file 'p.txt': the input ends before P23 (after line 1)"},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 /\n", "file 'p.txt', line 1: P47: no value given (a slash ended the read)"},
      {"1 2 x 4 5 6 7 8 9 10 11 12 13 14\n", "file 'p.txt', line 1: P22: 'x' is not a finite real number"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    try {
      read_parameters(in, "file 'p.txt'");
      ADD_FAILURE() << c.text;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // Opening a directory and reading /proc/self/mem both fail with the system's error text, which
  // is quoted in parentheses. The third argument describes each case.
  testing_support::expect_input_error([] { read_parameters_file("/"); }, "file '/': cannot be opened (Is a directory)",
                                      "a directory");
  testing_support::expect_input_error([] { read_parameters_file("/proc/self/mem"); },
                                      "file '/proc/self/mem': cannot be read (Input/output error)", "an I/O error");
}

}  // namespace
}  // namespace u3
