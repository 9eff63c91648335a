#include "fit/level_derivatives.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "blocks/reference_level.hpp"
#include "fit/chisqre.hpp"

namespace u3 {

CoefficientGradient chi2_gradient(const FitDerivatives& derivatives) {
  CoefficientGradient g{};
  for (const FittedLevel& level : derivatives.levels)
    for (std::size_t k = 0; k < g.size(); ++k) g[k] += 2.0 * level.residual * level.jacobian[k];
  return g;
}

namespace {

// What an evaluation's blocks leave for the derivatives: while a block's
// eigenvectors are at hand, ∂E/∂P of the states that carry the label of one
// of its fitted levels (the states the pairing chooses), less that of the
// reference state in force for the block.
class DerivativeCollector {
 public:
  DerivativeCollector(const std::vector<exp_level>& table, std::vector<OperatorBands>& cache)
      : table_(table), cache_(cache) {}

  BlockVisitor visitor() {
    return [this](const SolvedBlock& block) { visit(block); };
  }

  // The fitted levels of the finished evaluation, in its order.
  FitDerivatives collect(const Evaluation& evaluation) const {
    FitDerivatives derivatives;
    derivatives.defined = defined_;
    for (const LevelRecord& r : evaluation.levels) {
      if (r.state < 0 || r.sigma == 0.0) continue;
      FittedLevel level;
      level.l = r.l;
      level.label = r.label;
      level.state = r.state;
      level.residual = (r.calculated - r.experimental) / r.sigma;
      const auto at = states_.find({r.l, r.state});
      // A level paired with a state that carries none of the block's
      // fitted labels has no derivative here.
      if (at == states_.end()) {
        derivatives.defined = false;
      } else {
        for (std::size_t k = 0; k < at->second.size(); ++k) level.jacobian[k] = at->second[k] / r.sigma;
      }
      derivatives.levels.push_back(level);
    }
    return derivatives;
  }

 private:
  void visit(const SolvedBlock& block) {
    const OperatorBands& bands = block_operators(cache_, block.N, block.l);
    if (block.reference >= 0) {
      reference_.derivative = state_derivative(bands, block.vectors, block.reference);
      if (!isolated_level(block.energies, block.reference)) defined_ = false;
    }
    for (const exp_level& e : table_) {
      if (e.second_label != block.l || e.error == 0.0) continue;
      const auto at = std::find(block.labels.begin(), block.labels.end(), e.first_label);
      if (at == block.labels.end()) continue;
      const int j = static_cast<int>(at - block.labels.begin());
      if (states_.contains({block.l, j})) continue;
      states_[{block.l, j}] = reference_.above(state_derivative(bands, block.vectors, j));
      if (!isolated_level(block.energies, j)) defined_ = false;
    }
  }

  const std::vector<exp_level>& table_;
  std::vector<OperatorBands>& cache_;
  std::map<std::pair<int, int>, CoefficientGradient> states_;
  ReferenceLevel reference_;
  bool defined_ = true;
};

}  // namespace

EvaluationWithDerivatives evaluate_with_derivatives(std::span<const double> p, const FitConfiguration& config,
                                                    const FitLevels& levels, int print_level, FitContext& context) {
  DerivativeCollector collector(levels.table, context.workspace.operator_bands);
  Evaluation evaluation = evaluate(p, config, levels, Asked::value, print_level, context, collector.visitor());
  FitDerivatives derivatives = collector.collect(evaluation);
  return {std::move(evaluation), std::move(derivatives)};
}

Evaluation chisqre_with_derivatives(std::span<const double> p, int iflag, int print_level, FitContext& context,
                                    FitDerivatives& derivatives) {
  // chisqre reads the levels into the workspace before the first block.
  DerivativeCollector collector(context.workspace.levels.table, context.workspace.operator_bands);
  Evaluation evaluation = chisqre(p, iflag, print_level, context, collector.visitor());
  derivatives = collector.collect(evaluation);
  return evaluation;
}

FitDerivatives fitted_residuals(std::span<const double> p, FitContext& context, int print_level) {
  FitDerivatives derivatives;
  chisqre_with_derivatives(p, 4, print_level, context, derivatives);
  return derivatives;
}

}  // namespace u3
