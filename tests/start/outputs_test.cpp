#include "start/outputs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "common/json.hpp"
#include "minuit/commands/command_reader.hpp"

namespace u3::start {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The records read back through u3fit's own reader of definitions: the
// same number, name, step and limits, and every value bit for bit, within
// 80 columns even with long names and limits.
TEST(DefinitionRecords, ReadBackAsU3fitReadsThem) {
  Definitions d = default_definitions();
  d[kP11] = {"epsilon", 400.0, 2.0, true, -1000.0, 1000.0, true};
  d[12] = {"P46 (W4)", 0.0, 1e-4, false, 0.0, 0.0, true};
  Hampar h{};
  h[kP11] = -466.41234567890123;
  h[kP23] = -13.030312345678901;
  h[12] = 1.0817312345678901e-03;
  h[13] = -2.2250738585072014e-308;
  const std::vector<std::string> records = lines_of(definition_records(d, h));
  ASSERT_EQ(records.size(), 14u);
  for (std::size_t k = 0; k < 14; ++k) {
    EXPECT_LE(records[k].size(), minuit::kRecordLength) << records[k];
    const minuit::Definition r = minuit::read_definition(records[k]);
    ASSERT_EQ(r.kind, minuit::Definition::Kind::Define) << records[k];
    EXPECT_EQ(r.number, static_cast<int>(k) + 1);
    EXPECT_EQ(r.name.substr(0, d[k].name.size()), d[k].name);
    EXPECT_EQ(r.step, d[k].step);
    EXPECT_EQ(r.lower, d[k].lower);
    EXPECT_EQ(r.upper, d[k].upper);
    EXPECT_EQ(r.value, h[k]) << records[k];
  }
}

// The JSON the campaign reads: the case, N, each model minimum with its
// fourteen parameters, each search minimum with its class and records.
TEST(StartListing, JsonHoldsWhatTheCampaignReads) {
  StartReport r;
  r.bent = false;
  r.N = 40;
  r.data = 9;
  r.definitions = default_definitions();
  ModelMinimum m;
  m.epsilon = 700.0;
  m.xi = 0.25;
  m.chi2 = 12.5;
  m.hampar[kP11] = 525.0;
  r.model = {m};
  SearchResult s;
  s.free = {kP11, kP23};
  SearchMinimum best;
  best.chi2 = 3.5;
  best.dof = 7;
  best.level_class = LevelClass::unphysical;
  best.starts = 4;
  best.evaluations_median = 31;
  best.hampar[kP11] = -520.0;
  s.minima = {best};
  s.runs.resize(5);
  s.not_converged = 1;
  r.search = &s;
  const JsonValue j = parse_json(start_listing(r, StartFormat::json), "listing");
  EXPECT_EQ(j.find("case")->text, "linear");
  EXPECT_EQ(j.find("N")->number, 40);
  const JsonValue& model = j.find("model_minima")->items.at(0);
  EXPECT_EQ(model.find("epsilon")->number, 700.0);
  EXPECT_EQ(model.find("xi")->number, 0.25);
  EXPECT_EQ(model.find("parameters")->members.size(), 14u);
  EXPECT_EQ(model.find("parameters")->find("P11")->number, 525.0);
  const JsonValue& found = j.find("minima")->items.at(0);
  EXPECT_EQ(found.find("chi2_per_dof")->number, 0.5);
  EXPECT_EQ(found.find("class")->text, "unphysical");
  EXPECT_EQ(found.find("starts")->number, 4);
  EXPECT_EQ(found.find("evaluations_median")->number, 31);
  EXPECT_EQ(found.find("parameters")->find("P11")->number, -520.0);
  EXPECT_EQ(found.find("definitions")->text, definition_records(r.definitions, best.hampar));
  EXPECT_EQ(j.find("not_converged")->number, 1);
  // CSV: a header and one row per minimum of either kind, 23 columns each.
  const std::vector<std::string> rows = lines_of(start_listing(r, StartFormat::csv));
  ASSERT_EQ(rows.size(), 3u);
  for (const std::string& row : rows) EXPECT_EQ(std::count(row.begin(), row.end(), ','), 22) << row;
  EXPECT_EQ(rows[2].rfind("search,,,3.5,0.5,unphysical,4,31,-520.0,", 0), 0u) << rows[2];
}

// The text listing of the same kind of report: the case and the fitted
// levels, the model's table, the search's starts with the coefficients it
// freed and how many did not converge, then each minimum with its chi2,
// chi2/dof, class, starts and median evaluations, and its records.
TEST(StartListing, TextListsEachMinimumWithItsRecords) {
  StartReport r;
  r.bent = true;
  r.N = 44;
  r.data = 8;
  r.definitions = default_definitions();
  ModelMinimum m;
  m.epsilon = 460.5;
  m.xi = 0.75;
  m.chi2 = 5000.0;
  m.hampar[kP11] = 115.125;
  m.hampar[kP23] = -8.03;
  r.model = {m};
  SearchResult s;
  s.free = {kP11, kP23, 12};
  SearchMinimum best;
  best.chi2 = 2.5;
  best.dof = 5;
  best.starts = 3;
  best.evaluations_median = 26;
  best.hampar[kP11] = 460.0;
  SearchMinimum mirror = best;
  mirror.chi2 = 7.5;
  mirror.level_class = LevelClass::unphysical;
  mirror.starts = 1;
  mirror.evaluations_median = 40;
  mirror.hampar[kP11] = -466.0;
  s.minima = {best, mirror};
  s.runs.resize(6);
  s.not_converged = 2;
  r.search = &s;
  const std::string records = definition_records(r.definitions, best.hampar),
                    mirrored = definition_records(r.definitions, mirror.hampar);
  EXPECT_EQ(start_listing(r, StartFormat::text),
            "bent case, N = 44, 8 fitted levels\n\n"
            "model minima (P11 = (1 - xi) eps, P23 = -xi eps / (N - 1)), best first:\n"
            "         eps           xi         chi2             P11             P23\n"
            "       460.5   0.75000000         5000         115.125           -8.03\n"
            "\nleast-squares search: 6 starts over P11 P23 P46 (no command stream: P11 and P23 free, the others 0);"
            " 2 did not converge\n"
            "\nminimum 1: chi2 = 2.5  chi2/dof = 0.5  physical  reached from 3 starts (median 26 evaluations)\n" +
                records +
                "\n\nminimum 2: chi2 = 7.5  chi2/dof = 1.5  unphysical  reached from 1 starts (median 40 evaluations)\n" +
                mirrored + "\n");
  r.definitions_given = true;
  EXPECT_NE(start_listing(r, StartFormat::text).find("over P11 P23 P46; 2 did not converge\n"), std::string::npos);
}

}  // namespace
}  // namespace u3::start
