// u3start as a whole process: the worked example's levels to JSON and
// back into u3fit, and the reports of what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "common/json.hpp"
#include "tests/run_process.hpp"

namespace u3::test {
namespace {

const std::filesystem::path kExample = std::filesystem::path(U3_SOURCE_DIR) / "examples" / "water-bend";

std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ProcessResult u3start(const std::vector<std::string>& arguments, const std::filesystem::path& dir) {
  Launch launch;
  launch.arguments = arguments;
  return run_process(U3START, "", dir, 120, launch);
}

// From the example's configuration, levels and command stream: the search
// lists minima best first, the best physical at chi2/dof below 1 (the
// example's levels carry the noise of their errors), and its records,
// handed to u3fit with the example's commands, are a converged fit at the
// same chi-square.
TEST(U3start, SearchResultFeedsU3fit) {
  TempDir dir;
  for (const char* name : {"minuit_u3_fit.inp", "levels.dat", "commands.txt"})
    dir.write(name, file_text(kExample / name));
  const ProcessResult r = u3start({"--commands", "commands.txt", "--search", "8", "--threads", "2", "--format", "json"},
                                  dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const JsonValue j = parse_json(r.out, "u3start's output");
  EXPECT_EQ(j.find("case")->text, "bent");
  EXPECT_EQ(j.find("N")->number, 44);
  EXPECT_FALSE(j.find("model_minima")->items.empty());
  const std::vector<JsonValue>& minima = j.find("minima")->items;
  ASSERT_FALSE(minima.empty());
  const JsonValue& best = minima.front();
  EXPECT_EQ(best.find("class")->text, "physical");
  EXPECT_LT(best.find("chi2_per_dof")->number, 1.0);
  for (std::size_t m = 1; m < minima.size(); ++m)
    EXPECT_GE(minima[m].find("chi2")->number, minima[m - 1].find("chi2")->number);

  // The records in place of the stream's own: u3fit's MIGRAD starts at the
  // minimum and stays there.
  std::string commands = file_text(dir.path() / "commands.txt");
  const std::size_t blank = commands.find("\n\n");
  commands = commands.substr(0, commands.find('\n') + 1) + best.find("definitions")->text + commands.substr(blank);
  dir.write("minuit_u3_fit.inp", "&inp0 bent = T, dtfl = 'levels.dat' /\n&inp1 n2 = 44, lmax = 0, vmax = 8, eminl = F /\n&inp2 iprint = 0, results = 'fit.json' /\n");
  const ProcessResult fit = run_process(U3FIT, commands, dir.path(), 120);
  ASSERT_EQ(fit.status, 0) << fit.err;
  const JsonValue results = parse_json(file_text(dir.path() / "fit.json"), "fit.json");
  EXPECT_NEAR(results.find("chi2")->number, best.find("chi2")->number, 1e-4 * best.find("chi2")->number);
}

// A working directory with the example's configuration and levels, and the
// given command stream as commands.txt.
void write_example_with(const TempDir& dir, const std::string& commands) {
  for (const char* name : {"minuit_u3_fit.inp", "levels.dat"}) dir.write(name, file_text(kExample / name));
  dir.write("commands.txt", commands);
}

// The stream's limits hold the search: P11 within 300 ... 420, given in its
// definition record or by SET LIMITS after the definitions, keeps every
// minimum within them (unbounded, the best lies at P11 = 460 and its
// mirror at -466), and the best sits on the upper limit, said in the
// listing and kept in its records.
TEST(U3start, TheStreamsLimitsHoldTheSearch) {
  const std::string head = "water-like bending levels, K = 0\n";
  const std::string tail = "4 'P23' -13.0 0.5\n13 'P46' 0.0 0.0001\n\n";
  const struct {
    const char* fact;
    std::string commands;
  } cases[] = {
      {"limits in the definition record", head + "1 'P11' 400.0 2.0 300.0 420.0\n" + tail + "MIGRAD\nEXIT\n"},
      {"SET LIMITS after the definitions",
       head + "1 'P11' 400.0 2.0\n" + tail + "SET LIMITS 1 420 300\nMIGRAD\nEXIT\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_example_with(dir, c.commands);
    const ProcessResult r =
        u3start({"--commands", "commands.txt", "--search", "8", "--format", "json", "--quiet"}, dir.path());
    ASSERT_EQ(r.status, 0) << c.fact << ": " << r.err;
    const JsonValue j = parse_json(r.out, "u3start's output");
    const std::vector<JsonValue>& minima = j.find("minima")->items;
    ASSERT_FALSE(minima.empty()) << c.fact;
    for (const JsonValue& m : minima) {
      const double p11 = m.find("parameters")->find("P11")->number;
      EXPECT_GE(p11, 300.0) << c.fact;
      EXPECT_LE(p11, 420.0) << c.fact;
    }
    const JsonValue& best = minima.front();
    EXPECT_NEAR(best.find("parameters")->find("P11")->number, 420.0, 0.01) << c.fact;
    ASSERT_EQ(best.find("at_limit")->items.size(), 1u) << c.fact;
    EXPECT_EQ(best.find("at_limit")->items[0].text, "P11") << c.fact;
    const std::string records = best.find("definitions")->text;
    EXPECT_NE(records.find(" 300.0 420.0\n"), std::string::npos) << c.fact << ": " << records;
  }
}

// u3start reads the streams u3fit reads: a SET TITLE record before the
// title, a PARAMETERS record before the definitions, tabs between fields
// and a carriage return at a line's end.
TEST(U3start, ReadsEveryStreamU3fitReads) {
  TempDir dir;
  write_example_with(dir,
                     "SET TITLE\r\nwater-like bending levels, K = 0\r\nPARAMETERS\r\n1\t'P11'\t400.0\t2.0\r\n"
                     "4 'P23' -13.0 0.5\r\n13 'P46' 0.0 0.0001\r\n\r\nMIGRAD\r\nEXIT\r\n");
  const ProcessResult r =
      u3start({"--commands", "commands.txt", "--search", "2", "--format", "json", "--quiet"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const JsonValue j = parse_json(r.out, "u3start's output");
  std::vector<std::string> free;
  for (const JsonValue& name : j.find("free")->items) free.push_back(name.text);
  EXPECT_EQ(free, (std::vector<std::string>{"P11", "P23", "P46"}));
  const ProcessResult fit = run_process(U3FIT, file_text(dir.path() / "commands.txt"), dir.path(), 120);
  EXPECT_EQ(fit.status, 0) << "u3fit reads it too: " << fit.err;
}

// A Hamiltonian of W² alone leaves the linear labels degenerate: the state
// assignment gives up scaling at every evaluation. Its warning is said once
// per block and start, with what it came from, and the repeats counted at
// the end.
TEST(U3start, AWarningOncePerBlockAndStart) {
  TempDir dir;
  dir.write("minuit_u3_fit.inp", "&inp0 bent = F, dtfl = 'levels.dat' /\n&inp1 n2 = 20, lmax = 1, vmax = 4, eminl = F /\n"
                                 "&inp2 iprint = 0 /\n");
  dir.write("levels.dat", "5\n 0.0 0.0 0 0\n 1000.0 1.0 2 0\n 2000.0 1.0 4 0\n 500.0 1.0 1 1\n 1500.0 1.0 3 1\n");
  dir.write("commands.txt", "W2 alone\n1 'P11' 0.0 0.0\n4 'P23' -10.0 1.0\n\nMIGRAD\n");
  const ProcessResult r = u3start({"--commands", "commands.txt", "--search", "2", "--threads", "2", "--quiet"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.err);
  std::map<std::string, int> said;
  std::string line, last;
  while (std::getline(lines, line)) {
    last = line;
    if (line.find("GAVE UP SCALING") == std::string::npos) continue;
    // "u3start: start 1: WARNING: ... BLOCK N = 20 L = 0 GAVE UP ...": the
    // source and the block.
    said[line.substr(0, line.find(" GAVE UP"))] += 1;
  }
  ASSERT_FALSE(said.empty()) << r.err;
  for (const auto& [where, count] : said) EXPECT_EQ(count, 1) << where;
  EXPECT_TRUE(said.count("u3start: start 2: WARNING: STATE ASSIGNMENT OF BLOCK N = 20 L = 0")) << r.err;
  EXPECT_NE(last.find(" repeats of these warnings at later evaluations of the same start were not shown"),
            std::string::npos) << last;
}

// The search's progress goes to the error stream, a line per start here
// (not a terminal), never to standard output; --quiet silences it.
TEST(U3start, ProgressOnTheErrorStreamOnly) {
  TempDir dir;
  write_example_with(dir, file_text(kExample / "commands.txt"));
  const std::vector<std::string> search{"--commands", "commands.txt", "--search", "4", "--threads", "2", "--format", "csv"};
  const ProcessResult shown = u3start(search, dir.path());
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.err.find("u3start: starts: 4/4, "), std::string::npos) << shown.err;
  EXPECT_NE(shown.err.find(" found\n"), std::string::npos) << shown.err;
  EXPECT_EQ(shown.out.find("starts:"), std::string::npos) << shown.out;
  std::vector<std::string> quiet = search;
  quiet.push_back("--quiet");
  const ProcessResult silent = u3start(quiet, dir.path());
  ASSERT_EQ(silent.status, 0) << silent.err;
  EXPECT_EQ(silent.err, "");
  EXPECT_EQ(silent.out, shown.out);
}

std::vector<std::string> fields_of(const std::string& row) {
  std::vector<std::string> fields;
  std::istringstream in(row);
  for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
  return fields;
}

// chi2/dof in every format: the example fits 8 levels (the reference, at
// error 0, is not fitted), so the model minima (eps and xi fitted) have 6
// degrees of freedom and the search's minima (P11, P23, P46 free) 5.
TEST(U3start, ChiSquarePerDegreeOfFreedomInEveryFormat) {
  TempDir dir;
  for (const char* name : {"minuit_u3_fit.inp", "levels.dat", "commands.txt"})
    dir.write(name, file_text(kExample / name));
  const auto listing = [&](const char* format) {
    const ProcessResult r =
        u3start({"--commands", "commands.txt", "--search", "4", "--threads", "2", "--format", format}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  };
  std::istringstream csv(listing("csv"));
  std::string row;
  std::getline(csv, row);
  ASSERT_EQ(row.rfind("kind,epsilon,xi,chi2,chi2_per_dof,", 0), 0u) << row;
  int model = 0, found = 0;
  while (std::getline(csv, row)) {
    const std::vector<std::string> f = fields_of(row);
    ASSERT_GE(f.size(), 5u) << row;
    const int dof = f[0] == "model" ? 6 : 5;
    (f[0] == "model" ? model : found) += 1;
    EXPECT_DOUBLE_EQ(std::stod(f[4]), std::stod(f[3]) / dof) << row;
  }
  EXPECT_GT(model, 0);
  EXPECT_GT(found, 0);

  const JsonValue j = parse_json(listing("json"), "u3start's output");
  ASSERT_FALSE(j.find("minima")->items.empty());
  for (const JsonValue& m : j.find("minima")->items)
    EXPECT_DOUBLE_EQ(m.find("chi2_per_dof")->number, m.find("chi2")->number / 5);

  const std::string text = listing("text");
  static const std::regex line(R"(chi2 = (\S+)  chi2/dof = (\S+) )");
  int lines = 0;
  for (std::sregex_iterator i(text.begin(), text.end(), line), end; i != end; ++i, ++lines)
    EXPECT_NEAR(std::stod((*i)[2]), std::stod((*i)[1]) / 5, 1e-5 * std::stod((*i)[2])) << (*i)[0];
  EXPECT_EQ(lines, static_cast<int>(j.find("minima")->items.size())) << text;
}

// Every refusal is one line on the error stream, naming what is at fault,
// with status 2 and nothing on standard output.
TEST(U3start, RefusalsAreOneLineReports) {
  TempDir dir;
  dir.write("levels.dat", file_text(kExample / "levels.dat"));
  dir.write("minuit_u3_fit.inp", file_text(kExample / "minuit_u3_fit.inp"));
  dir.write("bad-commands.txt", "title\n1 'P11' 400.0 2.0\n4 'P23' -13.0 half\n\nMIGRAD\n");
  dir.write("open-commands.txt", "title\n1 'P11' 400.0 2.0\n");
  // Fixed columns: number, name, value, step, ten columns each.
  dir.write("negative-commands.txt", "title\n        -2P11            400.0       2.0\n\nMIGRAD\n");
  // A byte of a binary file inside a value is shown as '?', never raw.
  dir.write("binary-commands.txt", "title\n1 'P11' 40\xc0\x1e.0 2.0\n\nMIGRAD\n");
  // A configuration whose own N leaves no room for the model's N − 1.
  std::string small = file_text(kExample / "minuit_u3_fit.inp");
  small.replace(small.find("n2 = 44"), 7, "n2 = 1");
  dir.write("small.inp", small);
  struct Case {
    std::vector<std::string> arguments;
    std::string said;
  };
  const Case cases[] = {
      {{"--config", "missing.inp"}, "missing.inp"},
      {{"--n2", "1"}, "--n2: 1 is below 2"},
      {{"--config", "small.inp"}, "N = 1 is below 2"},
      {{"--search", "0"}, "--search: 0 is below 1"},
      {{"--format", "xml"}, "--format: 'xml'"},
      {{"--threads"}, "--threads needs a value"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"extra"}, "no argument is taken"},
      {{"--commands", "bad-commands.txt"}, "bad-commands.txt', line 3: step \"half\" is not a number"},
      {{"--commands", "open-commands.txt"}, "open-commands.txt', line 2: the stream ends within the parameter definitions"},
      {{"--commands", "negative-commands.txt"}, "negative-commands.txt', line 2: parameter number -2 is below 1"},
      {{"--commands", "binary-commands.txt"}, "line 2: value \"40??.0\" is not a number"},
  };
  for (const Case& c : cases) {
    const ProcessResult r = u3start(c.arguments, dir.path());
    EXPECT_EQ(r.status, 2) << c.said;
    EXPECT_EQ(r.out, "") << c.said;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(std::all_of(r.err.begin(), r.err.end() - 1, [](char ch) { return ch >= 32 && ch < 127; })) << r.err;
  }
  const ProcessResult help = u3start({"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: u3start"), std::string::npos);
}

}  // namespace
}  // namespace u3::test
