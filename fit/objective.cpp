#include "fit/objective.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "common/fortran_format.hpp"
#include "common/output_file.hpp"
#include "fit/chisqre.hpp"

namespace u3 {

void fcn(FitContext& context, int /*npar*/, std::span<double> grad, double& fval, std::span<const double> xval,
         int iflag, const minuit::Futil& futil, const minuit::MinimizerView& minimizer) {
  context.iflag = iflag;
  // graf still holds the print level of the previous evaluation here.
  if (iflag == 1 && context.graf > 1) write_free(std::cout, " FCN iflag = ", iflag);
  if (iflag == 2) {
    // The derivatives come from the same evaluation; where they are not
    // defined, grad keeps what the minimiser put there, its mark of no
    // derivatives, and it takes its own numerical ones.
    FitDerivatives derivatives;
    fval = chisqre(xval.first(kFitParameters), context, &derivatives);
    if (derivatives.defined) std::ranges::copy(chi2_gradient(derivatives), grad.begin());
  } else {
    fval = futil(xval.first(kFitParameters));
  }
  if (iflag == 3) {
    write_parameter_echo(std::cout, xval.first(kFitParameters), 3);
    static const FortranLayout chi_line("1X, \"CHISQRE = \", F15.6, 2X, \"SDEV = \", F15.6");
    // With no fitted datum the quotient is an IEEE division by zero: the
    // field then shows Infinity, or NaN when the chi-square is 0 as well.
    chi_line.write(std::cout, {fval, std::sqrt(fval / static_cast<double>(context.number_data))});
    const FinalEvaluation& final_evaluation = context.final_evaluation;
    if (!final_evaluation.config.results.empty())
      write_file_whole(final_evaluation.config.results,
                       results_json(collect_results(final_evaluation, xval.first(kFitParameters), minimizer)));
  }
}

}  // namespace u3
