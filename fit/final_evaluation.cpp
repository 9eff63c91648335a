/*
 * Builds the results file's content from one evaluation and the call's parameter values: the final
 * record's configuration, each coefficient's name and value, the chi-square, the data count, SDEV,
 * and each level with its residual.
 */
#include "fit/final_evaluation.hpp"

#include <cmath>

namespace u3 {

FitResults evaluation_results(const Evaluation& e, std::span<const double> xval) {
  FitResults r;
  const FitConfiguration& config = e.final.value().config;
  r.bent = config.bent;
  r.N = config.n2;
  r.lmax = config.lmax;
  r.vmax = config.vmax;
  r.eminl = config.eminl;
  r.levels_file = config.dtfl;
  for (std::size_t k = 0; k < r.parameters.size(); ++k) {
    r.parameters[k].name = kHamparNames[k];
    r.parameters[k].value = xval[k];
  }
  r.chi2 = e.chi2;
  r.n_data = e.number_data;
  // SDEV is sqrt(chi2 / n_data); for chi2 = 8 and 2 data it is 2.
  r.sdev = std::sqrt(r.chi2 / static_cast<double>(r.n_data));
  for (const LevelRecord& level : e.levels)
    r.levels.push_back({level.l, level.label, level.experimental, level.sigma, level.calculated,
                        level.calculated - level.experimental});
  r.calculated = e.final->calculated;
  return r;
}

}  // namespace u3
