// The results file at u3fit's final call: what the evaluation found and
// what the minimiser holds.
#pragma once

#include <span>

#include "fit/evaluation.hpp"
#include "formats/results_file.hpp"
#include "minuit/minuit.hpp"

namespace u3 {

// collect_results — the results file's content at the final call.
//   evaluation  in  the evaluation of this call, asked final_report (its
//                   final record present).
//   xval        in  the external values of the call, xval[0 … 13] = P11 … P47.
//   minimizer   in  the minimiser's state (MinimizerView): which parameters
//                   are free, their errors, MINOS errors and limits, the
//                   covariance of the free ones, the status, EDM and calls.
// The evaluation's part is evaluation_results (fit/final_evaluation.hpp).
// Parameter k of the minimiser is P-name k whatever its name in the command
// stream. The covariance is absent when the minimiser has no matrix or no
// free parameter; chi2_per_dof is NaN when dof <= 0.
FitResults collect_results(const Evaluation& evaluation, std::span<const double> xval,
                           const minuit::MinimizerView& minimizer);

}  // namespace u3
