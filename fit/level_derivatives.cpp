#include "fit/level_derivatives.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "fit/chisqre.hpp"

namespace u3 {

CoefficientGradient chi2_gradient(const FitDerivatives& derivatives) {
  CoefficientGradient g{};
  for (const FittedLevel& level : derivatives.levels)
    for (std::size_t k = 0; k < g.size(); ++k) g[k] += 2.0 * level.residual * level.jacobian[k];
  return g;
}

Evaluation chisqre_with_derivatives(std::span<const double> p, int iflag, int print_level, FitContext& context,
                                    FitDerivatives& derivatives) {
  derivatives = FitDerivatives{};
  // While a block's eigenvectors are at hand: ∂E/∂P of the states that carry
  // the label of one of its levels (the states the pairing can choose), less
  // that of the reference state in force for the block.
  std::map<std::pair<int, int>, CoefficientGradient> states;
  CoefficientGradient reference{};
  const std::vector<exp_level>& table = context.workspace.levels.table;
  std::vector<OperatorBands>& cache = context.workspace.operator_bands;
  const BlockVisitor visit = [&](const SolvedBlock& block) {
    const OperatorBands& bands = block_operators(cache, block.N, block.l);
    if (block.reference >= 0) {
      reference = state_derivative(bands, block.vectors, block.reference);
      if (!isolated_level(block.energies, block.reference)) derivatives.defined = false;
    }
    for (const exp_level& e : table) {
      if (e.second_label != block.l || e.error == 0.0) continue;
      const auto at = std::find(block.labels.begin(), block.labels.end(), e.first_label);
      if (at == block.labels.end()) continue;
      const int j = static_cast<int>(at - block.labels.begin());
      if (states.contains({block.l, j})) continue;
      CoefficientGradient own = state_derivative(bands, block.vectors, j);
      for (std::size_t k = 0; k < own.size(); ++k) own[k] -= reference[k];
      states[{block.l, j}] = own;
      if (!isolated_level(block.energies, j)) derivatives.defined = false;
    }
  };
  Evaluation evaluation = chisqre(p, iflag, print_level, context, visit);
  for (const LevelRecord& r : evaluation.levels) {
    if (r.state < 0 || r.sigma == 0.0) continue;
    FittedLevel level;
    level.l = r.l;
    level.label = r.label;
    level.state = r.state;
    level.residual = (r.calculated - r.experimental) / r.sigma;
    const CoefficientGradient& d = states.at({r.l, r.state});
    for (std::size_t k = 0; k < d.size(); ++k) level.jacobian[k] = d[k] / r.sigma;
    derivatives.levels.push_back(level);
  }
  return evaluation;
}

FitDerivatives fitted_residuals(std::span<const double> p, FitContext& context, int print_level) {
  FitDerivatives derivatives;
  chisqre_with_derivatives(p, 4, print_level, context, derivatives);
  return derivatives;
}

}  // namespace u3
