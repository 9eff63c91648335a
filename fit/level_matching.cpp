/*
 * Pairs each selected experimental level of one block with the eigenstate that carries its first
 * label, and sums that block's partial chi-square over the paired levels whose error is not zero.
 */
#include "fit/level_matching.hpp"

#include "algebra/block.hpp"

namespace u3 {

void cpxpdtu3(int N, int l, const std::vector<exp_level>& sel_levels, std::span<const double> eigval,
              std::span<const int> qlabel, std::span<int> match, double& chi2_l, Printout print) {
  print.trace(3, "STARTING SUBROUTINE CPXPDTU3");
  chi2_l = 0.0;
  int not_fitted = 0;
  const int dim = block_dim(N, l);
  const int ndat = static_cast<int>(sel_levels.size());
  for (int i = 0; i < ndat; ++i) {
    const exp_level& level = sel_levels[i];
    match[i] = kNotPaired;
    // qlabel holds no label twice, so at most one eigenstate pairs.
    for (int j = 0; j < dim; ++j) {
      if (qlabel[j] != level.first_label) continue;
      match[i] = j;
      // A paired level with error 0 keeps its match but adds nothing to chi2_l; it is only counted
      // for the trace line.
      if (level.error == 0.0) {
        ++not_fitted;
      } else {
        // Example: eigval[j] = 1.5, energy 1.0 and error 0.25 give deviation 0.5 and a term of
        // 0.25 / 0.0625 = 4.
        const double deviation = eigval[j] - level.energy;
        chi2_l += deviation * deviation / (level.error * level.error);
      }
    }
  }
  print.trace(2, "EXPER. LEVELS", ndat, "NOT FITTED LEVELS", not_fitted);
  print.trace(3, "LEVING SUBROUTINE CPXPDTU3");
}

}  // namespace u3
