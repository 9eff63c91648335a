// The fitted levels of an evaluation with their residuals and exact
// derivatives: u3fit's gradient (IFLAG 2) and the Jacobian of a
// least-squares search.
#pragma once

#include <span>
#include <vector>

#include "fit/evaluation.hpp"
#include "fit/fit_context.hpp"
#include "blocks/operator_bands.hpp"

namespace u3 {

// One fitted level of an evaluation (a paired level with a non-zero error)
// with its residual and that residual's derivatives.
struct FittedLevel {
  int l = 0;
  int label = 0;       // the level's first label
  int state = 0;       // the index of its eigenstate in the block, ascending energy
  double residual = 0.0;  // (E_calc − E_exp)/σ
  // ∂residual/∂P_k = (∂E/∂P_k − ∂E_ref/∂P_k)/σ, E_ref the level the
  // energies are measured from.
  CoefficientGradient jacobian{};
};

// What an evaluation gives besides the chi-square when its derivatives are
// asked for: the fitted levels block by block in the order of the levels
// file, and whether the derivatives exist at this point.
struct FitDerivatives {
  std::vector<FittedLevel> levels;
  // False when a fitted level or a reference state is degenerate with a
  // neighbour in its block (isolated_level): the derivatives computed are
  // then not those of the chi-square the minimiser sees nearby.
  bool defined = true;
};

// chi2_gradient — ∂χ²/∂P_k = Σ 2 r_i ∂r_i/∂P_k over the fitted levels.
CoefficientGradient chi2_gradient(const FitDerivatives& derivatives);

// evaluate_with_derivatives — evaluate (the same arguments, Asked::value)
// that also gives the fitted levels with their residuals and derivatives,
// taken from each block's eigenvectors while they are at hand.
struct EvaluationWithDerivatives {
  Evaluation evaluation;
  FitDerivatives derivatives;
};
EvaluationWithDerivatives evaluate_with_derivatives(std::span<const double> p, const FitConfiguration& config,
                                                    const FitLevels& levels, int print_level, FitContext& context);

// chisqre_with_derivatives — one evaluation (chisqre, with the same
// arguments and printout) that also gives the fitted levels with their
// residuals and derivatives, taken from each block's eigenvectors while
// they are at hand (the evaluation's BlockVisitor).
Evaluation chisqre_with_derivatives(std::span<const double> p, int iflag, int print_level, FitContext& context,
                                    FitDerivatives& derivatives);

// fitted_residuals — the residuals (E_calc − E_exp)/σ of the fitted levels
// at the coefficients p and their derivatives with respect to P11 … P47:
// one evaluation as chisqre_with_derivatives at IFLAG 4, printing what it
// prints at the print level of the configuration (or print_level). Row i
// of the Jacobian is levels[i].jacobian; `defined` false means a fitted
// level or a reference state is degenerate in its block at p.
FitDerivatives fitted_residuals(std::span<const double> p, FitContext& context, int print_level = -1);

}  // namespace u3
