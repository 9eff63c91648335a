// The fit at its final call (IFLAG 3): what the evaluation found, gathered
// into the results file's content.
#pragma once

#include <span>

#include "fit/evaluation.hpp"
#include "formats/results_file.hpp"

namespace u3 {

// evaluation_results — the results file's content as far as the evaluation
// knows it: the configuration, the fourteen coefficients' names and values,
// the chi-square, the data count, SDEV and the levels.
//   evaluation  in  the evaluation of this call, asked final_report (its
//                   final record present).
//   xval        in  the external values of the call, xval[0 … 13] = P11 … P47.
// What the minimiser holds (which coefficients are free, their errors, the
// covariance, the status, and so the degrees of freedom) is left as a
// FitResults has it by default, for the program that ran the minimiser.
FitResults evaluation_results(const Evaluation& evaluation, std::span<const double> xval);

}  // namespace u3
