#include "formats/results_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <regex>

#include "common/run.hpp"
#include "tests/support.hpp"

namespace u3 {
namespace {

// A bent fit with P11, P23 and P46 free, one limited, MINOS errors on one.
FitResults sample_results() {
  FitResults r;
  r.bent = true;
  r.N = 44;
  r.lmax = 1;
  r.vmax = 6;
  r.eminl = false;
  r.levels_file = "levels.dat";
  for (int k = 0; k < kHamparSlots; ++k) {
    ResultsParameter& p = r.parameters[static_cast<std::size_t>(k)];
    p.name = kHamparNames[static_cast<std::size_t>(k)];
    p.value = 0.0;
  }
  r.parameters[0] = {"P11", -1613.0234567891234, true, 1.0 / 3.0, -0.3333, 0.33334, std::nullopt};
  r.parameters[3] = {"P23", 1.2345678901234567, true, 1e-5, NAN, NAN, std::array<double, 2>{0.0, 10.0}};
  r.parameters[12] = {"P46", -1.2e-5, true, 2e-8, NAN, NAN, std::nullopt};
  r.covariance = ResultsCovariance{{"P11", "P23", "P46"},
                                   {1.0 / 9.0, 1e-6, 2e-9, 1e-6, 1e-10, -3e-13, 2e-9, -3e-13, 4e-16},
                                   "accurate",
                                   1.5e-7,
                                   1.0};
  r.chi2 = 12.345678901234567;
  r.n_data = 10;
  r.n_free = 3;
  r.dof = 7;
  r.chi2_per_dof = r.chi2 / 7;
  r.sdev = std::sqrt(r.chi2 / 10);
  r.minimizer_status = "SUCCESSFUL";
  r.converged = false;
  r.calls = 123;
  r.levels = {{0, 1, 1594.75, 0.1, 1594.7812345, 0.0312345}, {1, 9, 9000.0, 1.0, NAN, NAN}};
  r.calculated = {{0, 0, 0.0}, {0, 1, 1594.7812345}, {1, 0, 23.456}};
  return r;
}

bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ResultsFile, EveryValueReadsBackBitForBit) {
  const FitResults r = sample_results();
  const FitResults back = parse_results(results_json(r), "file 'fit.json'");
  EXPECT_EQ(back.bent, r.bent);
  EXPECT_EQ(back.N, r.N);
  EXPECT_EQ(back.lmax, r.lmax);
  EXPECT_EQ(back.vmax, r.vmax);
  EXPECT_EQ(back.eminl, r.eminl);
  EXPECT_EQ(back.levels_file, r.levels_file);
  for (std::size_t k = 0; k < kHamparSlots; ++k) {
    const ResultsParameter &a = r.parameters[k], &b = back.parameters[k];
    EXPECT_EQ(a.name, b.name);
    EXPECT_TRUE(same(a.value, b.value) && same(a.error, b.error) && same(a.minos_lower, b.minos_lower) &&
                same(a.minos_upper, b.minos_upper))
        << a.name;
    EXPECT_EQ(a.free, b.free);
    EXPECT_EQ(a.limits, b.limits);
  }
  ASSERT_TRUE(back.covariance);
  EXPECT_EQ(back.covariance->names, r.covariance->names);
  for (std::size_t i = 0; i < 9; ++i) EXPECT_TRUE(same(back.covariance->matrix[i], r.covariance->matrix[i]));
  EXPECT_EQ(back.covariance->status, "accurate");
  EXPECT_TRUE(same(back.covariance->edm, r.covariance->edm));
  EXPECT_TRUE(same(back.chi2, r.chi2) && same(back.chi2_per_dof, r.chi2_per_dof) && same(back.sdev, r.sdev));
  EXPECT_EQ(back.n_data, 10);
  EXPECT_EQ(back.n_free, 3);
  EXPECT_EQ(back.dof, 7);
  EXPECT_EQ(back.minimizer_status, "SUCCESSFUL");
  EXPECT_EQ(back.converged, std::optional<bool>(false));
  EXPECT_EQ(back.calls, 123);
  ASSERT_EQ(back.levels.size(), 2u);
  EXPECT_TRUE(same(back.levels[0].energy_calc, 1594.7812345) && same(back.levels[1].residual, NAN));
  ASSERT_EQ(back.calculated.size(), 3u);
  EXPECT_EQ(back.calculated[2].l, 1);
  EXPECT_TRUE(same(back.calculated[2].energy, 23.456));
}

TEST(ResultsFile, UndefinedValuesAreNullAndNoCovarianceIsNull) {
  FitResults r = sample_results();
  r.covariance.reset();
  r.chi2_per_dof = NAN;
  const std::string text = results_json(r);
  EXPECT_NE(text.find("\"covariance\": null"), std::string::npos);
  EXPECT_NE(text.find("\"chi2_per_dof\": null"), std::string::npos);
  EXPECT_NE(text.find("{\"l\": 1, \"label\": 9, \"energy_exp\": 9000.0, \"sigma\": 1.0, \"energy_calc\": null, "
                      "\"residual\": null}"),
            std::string::npos);
  EXPECT_FALSE(parse_results(text, "file 'fit.json'").covariance);
  // A file of an earlier version says nothing of convergence.
  r.converged.reset();
  const std::string earlier = results_json(r);
  EXPECT_EQ(earlier.find("\"converged\""), std::string::npos);
  EXPECT_FALSE(parse_results(earlier, "file 'fit.json'").converged);
}

// Each fault of a results file is an input error naming the file, the line
// and the member at fault.
TEST(ResultsFile, AFileThatIsNotOursOrIsIncompleteIsAnInputErrorNamingTheKey) {
  const std::string good = results_json(sample_results());
  auto edit = [&](const std::string& from, const std::string& to) {
    const std::size_t at = good.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    std::string t = good;
    return t.replace(at, from.size(), to);
  };
  struct Case {
    std::string text;
    const char* message;  // a regular expression for the whole message
  };
  const Case cases[] = {
      {"[1, 2]", "file 'fit.json': is not a results file of u3fit \\(it holds an array, not an object\\)"},
      {edit("u3fit-results", "u3fit-result"), "file 'fit.json': is not a results file of u3fit .*format.*"},
      {edit("\"version\": 1", "\"version\": 2"), "file 'fit.json', line 3: version: is 2; this program reads version 1"},
      {edit("\"N\": 44, ", ""), "file 'fit.json', line 4: configuration.N: missing"},
      {edit("\"lmax\": 1", "\"lmax\": 1.5"), "file 'fit.json', line 4: configuration.lmax: is not an integer of 32 bits"},
      {edit("\"bent\": true", "\"bent\": 1"), "file 'fit.json', line 4: configuration.bent: is a number, not true or false"},
      {edit("{\"name\": \"P21\"", "{\"name\": \"P12\""), "file 'fit.json', line 7: parameters\\[1\\].name: is \"P12\"; entry 1 must be P21"},
      {edit("{\"name\": \"P21\"", "{\"name\": \"P\xb2" "1\""),
       "file 'fit.json', line 7: parameters\\[1\\].name: is \"P\\?1\"; entry 1 must be P21"},
      {edit("\"name\": \"P23\", \"value\": 1.2345678901234567, ", "\"name\": \"P23\", "),
       "file 'fit.json', line 9: parameters\\[3\\].value: missing"},
      {edit("\"limits\": [0.0, 10.0]", "\"limits\": [0.0]"), "file 'fit.json', line 9: parameters\\[3\\].limits: needs two numbers.*"},
      {edit("\"names\": [\"P11\", \"P23\", \"P46\"]", "\"names\": [\"P11\", \"P46\", \"P23\"]"),
       "file 'fit.json', line 22: covariance.names: must name the free parameters in order \\(P11, P23, P46\\)"},
      {edit("    [2e-09, -3e-13, 4e-16]\n", "").replace(good.find("[1e-06, 1e-10, -3e-13],") + 22, 1, ""),
       "file 'fit.json', line 23: covariance.matrix: 2 rows for 3 names"},
      {edit("[2e-09, -3e-13, 4e-16]", "[2e-09, -3e-13]"), "file 'fit.json', line 26: covariance.matrix\\[2\\]: 2 columns for 3 names"},
      {edit("\"status\": \"accurate\"", "\"status\": \"good\""), "file 'fit.json', line 28: covariance.status: must be .*"},
      {edit("\"lmax\": 1", "\"lmax\": 45"), "file 'fit.json', line 4: configuration.lmax: is 45, outside 0 to N = 44"},
      {edit("{\"name\": \"P11\"", "{\"name\": \"P11\"}, {\"name\": \"P11\""),
       "file 'fit.json', line 5: parameters: holds 15 entries, not 14 \\(P11 to P47\\)"},
      {edit("\"n_data\": 10", "\"n_data\": \"10\""), "file 'fit.json', line 33: n_data: is a string, not a number"},
      {edit("\"levels\": [", "\"levels_\": ["), "file 'fit.json', line 1: levels: missing"},
      {edit("{\"l\": 1, \"label\": 0,", "{\"l\": 1,"), "file 'fit.json', line 48: calculated\\[2\\].label: missing"},
      {edit("\"converged\": false", "\"converged\": \"no\""), "file 'fit.json', line 39: converged: is a string, not true or false"},
      {good.substr(0, good.size() / 2), "file 'fit.json', line [0-9]+: the text ends .*"},
  };
  for (const Case& c : cases) {
    try {
      parse_results(c.text, "file 'fit.json'");
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const InputError& e) {
      EXPECT_TRUE(std::regex_match(e.what(), std::regex(c.message))) << e.what() << "\n  expected: " << c.message;
    }
  }
}

// Missing, a directory, or opened but failing to read: the file and the
// system's reason.
TEST(ResultsFile, AFileThatCannotBeReadIsNamedWithTheSystemsReason) {
  for (const auto& [path, message] :
       {std::pair{"no-such-results.json", "file 'no-such-results.json': cannot be opened (No such file or directory)"},
        {"/", "file '/': cannot be opened (Is a directory)"},
        {"/proc/self/mem", "file '/proc/self/mem': cannot be read (Input/output error)"}})
    testing_support::expect_input_error([path = path] { read_results(path); }, message, path);
}

}  // namespace
}  // namespace u3
