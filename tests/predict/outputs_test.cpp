/*
 * Tests the output side of prediction on the small bent case from small_bent: levels_listing in
 * CSV, JSON and text, with and without sigma and with the extrapolated flag; state_file_name; and
 * line_list, whose pairs join each level to levels of the next block. Each test predicts its own
 * levels with predict_levels, then formats them or lists lines. M² is checked two ways: against
 * the linestrength program run on the state files that write_state_files wrote, and against a sum
 * over a complete upper block.
 */
#include "predict/outputs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "common/freeform.hpp"
#include "common/json.hpp"
#include "linestrength/linestrength.hpp"
#include "linestrength/read_state.hpp"
#include "tests/predict/bent_setup.hpp"
#include "tests/run_process.hpp"

namespace u3 {
namespace {

PredictionSetup small_bent() { return test::bent_setup(12, 2); }

// Splits text at its line ends; a final newline adds no empty last line, so row counts are header
// lines plus one per level.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(LevelsListing, CsvBeginsWithTheAgreedColumnsAndGivesFullPrecision) {
  const PredictionSetup setup = small_bent();
  // A covariance gives the levels a sigma; passing true to levels_listing prints it, and false
  // leaves that cell empty, as the second listing checks.
  const ParameterCovariance cov{{0}, {0.25}};
  const std::vector<PredictedLevel> levels = predict_levels(setup, &cov);
  const std::vector<std::string> with = lines_of(levels_listing(setup, levels, true, LevelFormat::csv));
  // One header row plus one row per level, so row 2 is levels[1].
  ASSERT_EQ(with.size(), levels.size() + 1);
  EXPECT_EQ(with[0], "l,label,energy,sigma,extrapolated");
  // Here the last cell, the extrapolated flag, stays empty.
  EXPECT_EQ(with[2], "0,1," + free_real(levels[1].energy) + "," + free_real(levels[1].sigma) + ",");
  const std::vector<std::string> without = lines_of(levels_listing(setup, levels, false, LevelFormat::csv));
  EXPECT_EQ(without[2], "0,1," + free_real(levels[1].energy) + ",,");
}

// A level is extrapolated in a block the fit did not see, or above the
// block's highest fitted label; the text counts them.
TEST(LevelsListing, ExtrapolatedLevelsAreFlaggedInEveryFormatAndCounted) {
  PredictionSetup setup = small_bent();
  setup.vmax = 3;
  // Only block 0, up to label 2, counts as fitted; blocks 1 and 2 were never seen.
  setup.highest_fitted = std::map<int, int>{{0, 2}};  // K = 0, v <= 2 fitted
  const std::vector<PredictedLevel> levels = predict_levels(setup, nullptr);
  // vmax = 3 gives labels 0 to 3 in each of the three blocks: 4 × 3 = 12 levels.
  ASSERT_EQ(levels.size(), 12u);  // v = 0 ... 3 of K = 0, 1, 2
  std::map<std::pair<int, int>, std::string> expected;
  // Expected flags: only (0,0), (0,1) and (0,2) are "0", so 3 levels are fitted and 9
  // extrapolated, the count the last text line reports.
  for (const PredictedLevel& e : levels) expected[{e.l, e.label}] = e.l == 0 && e.label <= 2 ? "0" : "1";
  const std::vector<std::string> csv = lines_of(levels_listing(setup, levels, false, LevelFormat::csv));
  const JsonValue json = parse_json(levels_listing(setup, levels, false, LevelFormat::json), "json");
  const std::vector<std::string> text = lines_of(levels_listing(setup, levels, false, LevelFormat::text));
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const std::string flag = expected[{levels[i].l, levels[i].label}];
    // The flag is the CSV row's last cell, after the final comma.
    EXPECT_EQ(csv[i + 1].substr(csv[i + 1].rfind(',') + 1), flag) << csv[i + 1];
    EXPECT_EQ(json.find("levels")->items[i].find("extrapolated")->boolean, flag == "1");
    // Text rows start after two heading lines and end in a three-character column, right-aligned "
    // no" or "yes".
    EXPECT_EQ(text[i + 2].substr(text[i + 2].size() - 3), flag == "1" ? "yes" : " no") << text[i + 2];
  }
  EXPECT_EQ(text.back(), " 9 of 12 levels extrapolated: in a block without fitted levels, or above its highest fitted v");
}

TEST(LevelsListing, JsonReadsBackAndTextHasOneRowPerLevel) {
  const PredictionSetup setup = small_bent();
  const std::vector<PredictedLevel> levels = predict_levels(setup, nullptr);
  const JsonValue v = parse_json(levels_listing(setup, levels, false, LevelFormat::json), "json");
  EXPECT_EQ(v.find("format")->text, "u3predict-levels");
  ASSERT_EQ(v.find("levels")->items.size(), levels.size());
  const JsonValue& second = v.find("levels")->items[1];
  EXPECT_EQ(second.find("energy")->number, levels[1].energy);
  // Without a covariance, sigma is written as JSON null, not 0.
  EXPECT_EQ(second.find("sigma")->type, JsonValue::Type::null);
  EXPECT_EQ(second.find("derivatives")->find("P11")->number, levels[1].derivative[0]);
  const std::vector<std::string> text = lines_of(levels_listing(setup, levels, false, LevelFormat::text));
  EXPECT_EQ(text.size(), levels.size() + 2);
  EXPECT_EQ(text[0], " BENT CASE, N = 12, K = 0 ... 2, energies from the reference state (cm-1)");
}

TEST(StateFiles, NamedByBlockAndLabel) {
  EXPECT_EQ(state_file_name(true, 0, 3), "K0_v3.state");
  EXPECT_EQ(state_file_name(false, 2, 6), "l2_n6.state");
}

// The round trip: the state files u3predict writes, read by the
// linestrength program, give the M² of the line list bit for bit.
TEST(LineList, SquaredElementsAreLinestrengthsOnTheWrittenStateFiles) {
  const PredictionSetup setup = small_bent();
  const std::vector<PredictedLevel> levels = predict_levels(setup, nullptr);
  test::TempDir dir;
  const std::string states = (dir.path() / "states").string();
  write_state_files(states, setup, levels);
  // 3000.0 bounds the lower level's energy, as the loop checks for every line.
  const std::vector<SpectralLine> lines = line_list(setup, levels, nullptr, 3000.0);
  ASSERT_FALSE(lines.empty());
  int checked = 0;
  for (const SpectralLine& line : lines) {
    EXPECT_LE(line.lower->energy, 3000.0);
    EXPECT_EQ(line.upper->l, line.lower->l + 1);
    EXPECT_EQ(line.wavenumber, line.upper->energy - line.lower->energy);
    // Every line is checked for the pairing rules, but only the first twelve run the external
    // program, which is slow per call.
    if (++checked > 12) continue;  // a dozen lines through the whole program
    const std::string upper = states + "/" + state_file_name(true, line.upper->l, line.upper->label);
    const std::string lower = states + "/" + state_file_name(true, line.lower->l, line.lower->label);
    // The two quoted paths go to linestrength on its standard input, upper state first.
    const test::ProcessResult r = test::run_process(LINESTRENGTH, "'" + upper + "' '" + lower + "'\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // Comparing printed text through free_real makes the agreement exact, not within a tolerance.
    EXPECT_EQ(r.out, free_real(line.m2) + "\n");
  }
  const std::vector<std::string> csv = lines_of(lines_csv(lines));
  EXPECT_EQ(csv[0], "l_lower,label_lower,energy_lower,l_upper,label_upper,energy_upper,wavenumber,m2,wavenumber_sigma");
  EXPECT_EQ(csv.size(), lines.size() + 1);
}

// Σ over the upper block of M² from one lower state is <ψ|T⁻T⁺|ψ>: the
// states of a block are complete, so summing the line strengths checks
// the pairing of every upper level with every lower one.
TEST(LineList, StrengthsFromOneLevelSumToItsNormOfTplus) {
  PredictionSetup setup = small_bent();
  const std::vector<PredictedLevel> levels = predict_levels(setup, nullptr);
  // An infinite cap keeps every line from the ground level, so its upper partners cover the whole
  // l = 1 block.
  const std::vector<SpectralLine> lines = line_list(setup, levels, nullptr, INFINITY);
  const PredictedLevel& ground = levels[0];
  long double sum = 0.0L;
  for (const SpectralLine& line : lines)
    if (line.lower == &ground) sum += line.m2;
  // <ψ|T⁻T⁺|ψ> with T⁺ applied to the stored state and the norm taken.
  const ExtendedVector psi(ground.state.begin(), ground.state.end());
  // Summing the squared element over each unit vector e_r of the upper block gives Σ_r
  // |<e_r|T⁺|ψ>|², the squared norm of T⁺ψ.
  ExtendedVector unit_upper(static_cast<std::size_t>(block_dim(setup.N, 1)), 0.0L);
  long double norm = 0.0L;
  for (std::size_t r = 0; r < unit_upper.size(); ++r) {
    std::fill(unit_upper.begin(), unit_upper.end(), 0.0L);
    unit_upper[r] = 1.0L;
    norm += squared_transition_element(setup.N, 0, unit_upper, psi);
  }
  // Relative tolerance: both sums agree to 1e-9 of the norm, allowing round-off from different
  // summation orders.
  EXPECT_NEAR(static_cast<double>(sum), static_cast<double>(norm), 1e-9 * static_cast<double>(norm));
}

}  // namespace
}  // namespace u3
