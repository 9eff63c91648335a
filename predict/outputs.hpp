// What u3predict writes: the level listing (text, CSV, JSON), one state file
// per level, and the line list between neighbouring blocks.
#pragma once

#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "common/progress.hpp"
#include "predict/levels.hpp"
#include "predict/level_class.hpp"

namespace u3 {

enum class LevelFormat { text, csv, json };

// levels_listing — the levels in the chosen format, ending with a line end.
//   setup       in  the case and N (the text's heading and the JSON's
//                   configuration).
//   levels      in  predict_levels' result.
//   has_sigma   in  whether the levels carry an uncertainty; without one the
//                   text leaves the column out, CSV leaves it empty and JSON
//                   writes null.
// A level is flagged extrapolated when setup.highest_fitted says so; without
// it (no fit) the text leaves the column out, CSV leaves it empty and JSON
// writes null.
// text: a heading (and, when scaling was asked for, what it did), then one
// row per level "l label energy sigma extrapolated" in fixed columns (4
// decimals, "yes" or "no"), then how many are extrapolated; csv: the header
// "l,label,energy,sigma,extrapolated" and one row per level, reals at full
// precision, extrapolated 1 or 0; json: {"format": "u3predict-levels",
// "version": 1, "configuration": {"bent", "N", "lmax", "eminl",
// "covariance_scale"}, "levels": [{"l", "label", "energy", "sigma",
// "extrapolated", "derivatives": {P11 … P47}}, …]}.
std::string levels_listing(const PredictionSetup& setup, const std::vector<PredictedLevel>& levels, bool has_sigma,
                           LevelFormat format);

// class_listing — the class of a Hamiltonian (level_class) in the chosen
// format, ending with a line end. text: "physical"; csv: the header "class"
// and one row; json: {"format": "u3predict-class", "version": 1, "class"}.
std::string class_listing(LevelClass c, LevelFormat format);

// state_file_name — the name of a level's state file: "K<l>_v<label>.state"
// in the bent case, "l<l>_n<label>.state" in the linear case.
std::string state_file_name(bool bent, int l, int label);

// is_state_file_name — whether name has state_file_name's form, whatever
// l and label.
bool is_state_file_name(const std::string& name);

// state_files_in — the names of the files in the folder dir that have a
// state file's name (state_file_name's form, whatever l and label), sorted;
// none when dir is not an existing folder. A run checks them before it
// writes its own set. Throws OutputError naming the folder when it cannot
// be read.
std::vector<std::string> state_files_in(const std::string& dir);

// write_state_files — one state file per level in the folder dir (made when
// it does not exist; its parent must), in linestrength's format
// (state_file_text), each written whole (write_file_whole).
// Throws OutputError naming the folder or file that cannot be made or
// written, before any is written when dir is a link to nothing, not a
// folder, or holds a state file (a name state_file_name gives) that this
// run does not write: the folder then holds one run's set, never a mix.
// A new folder appears whole or not at all: the set is written into a
// hidden folder of its own beside it (".NAME.part-…") and renamed into
// place; when another run made the folder meanwhile, the hidden one is
// removed and the run refused (OutputError naming the folder).
void write_state_files(const std::string& dir, const PredictionSetup& setup, const std::vector<PredictedLevel>& levels);

// One line of the line list: a level of block l and one of block l + 1.
struct SpectralLine {
  const PredictedLevel* lower = nullptr;  // block l
  const PredictedLevel* upper = nullptr;  // block l + 1
  double wavenumber = 0.0;                // upper energy − lower energy (negative when the upper lies lower)
  double wavenumber_sigma = std::numeric_limits<double>::quiet_NaN();  // NaN without covariance
  long double m2 = 0.0L;                  // |<upper|T⁺|lower>|²
};

// line_list — every pair (a level of block l, a level of block l + 1), l = 0
// … lmax − 1, whose level of block l lies at or below lower_emax.
//   setup       in  the block's N.
//   levels      in  predict_levels' result (the cuts already applied).
//   cov         in  the covariance for wavenumber_sigma, or null.
//   lower_emax  in  the cut on the energy of the level of block l.
// M² is squared_transition_element on the components as stored_components
// gives them, so it equals, bit for bit, what linestrength prints for the
// two state files write_state_files writes. Rows go by l, then by the lower
// level, then by the upper one, each in ascending energy. T⁺ is built once
// per pair of blocks and each lower level raised once (squared_overlap).
//   err, progress  where and how the progress goes (a step per lower
//                  level), shown only for a list of kLinesWorkShown
//                  multiplications or more: about a second's work.
inline constexpr double kLinesWorkShown = 1e8;
std::vector<SpectralLine> line_list(const PredictionSetup& setup, const std::vector<PredictedLevel>& levels,
                                    const ParameterCovariance* cov, double lower_emax, std::ostream& err = std::cerr,
                                    ProgressMode progress = ProgressMode::quiet);

// lines_csv — the header "l_lower,label_lower,energy_lower,l_upper,
// label_upper,energy_upper,wavenumber,m2,wavenumber_sigma" and one row per
// line, reals at full precision (m2 at the precision of the extended type,
// as linestrength prints it), wavenumber_sigma empty without covariance.
std::string lines_csv(const std::vector<SpectralLine>& lines);

}  // namespace u3
