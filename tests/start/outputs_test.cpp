#include "start/outputs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "common/json.hpp"
#include "minuit/records/command_reader.hpp"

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
  d[kP11] = {"epsilon", 400.0, 2.0, -1000.0, 1000.0, true};
  d[12] = {"P46 (W4)", 0.0, 1e-4, 0.0, 0.0, true};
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
  // CSV: a header and one row per minimum of either kind, 22 columns each.
  const std::vector<std::string> rows = lines_of(start_listing(r, StartFormat::csv));
  ASSERT_EQ(rows.size(), 3u);
  for (const std::string& row : rows) EXPECT_EQ(std::count(row.begin(), row.end(), ','), 21) << row;
  EXPECT_EQ(rows[2].rfind("search,,,3.5,0.5,unphysical,4,31,-520.0,", 0), 0u) << rows[2];
}

}  // namespace
}  // namespace u3::start
