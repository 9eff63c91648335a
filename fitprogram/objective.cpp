#include "fitprogram/objective.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "common/fortran_format.hpp"
#include "common/output_file.hpp"
#include "fit/chisqre.hpp"
#include "fitprogram/final_results.hpp"
#include "fit/level_derivatives.hpp"

namespace u3 {

void fcn(FitContext& context, int /*npar*/, std::span<double> grad, double& fval, std::span<const double> xval,
         int iflag, const minuit::MinimizerView& minimizer) {
  if (iflag == 1 && context.graf > 1) write_free(std::cout, " FCN iflag = ", iflag);
  Evaluation evaluation;
  if (iflag == 2) {
    // Where the derivatives are not defined, grad keeps what the minimiser
    // put there, its mark of no derivatives, and it takes numerical ones.
    FitDerivatives derivatives;
    evaluation = chisqre_with_derivatives(xval.first(kHamparSlots), iflag, context.graf, context, derivatives);
    if (derivatives.defined) std::ranges::copy(chi2_gradient(derivatives), grad.begin());
  } else {
    evaluation = chisqre(xval.first(kHamparSlots), iflag, context.graf, context);
  }
  context.graf = evaluation.print_level;
  fval = evaluation.chi2;
  if (iflag == 3) {
    write_parameter_echo(std::cout, xval.first(kHamparSlots), 3);
    static const FortranLayout chi_line("1X, \"CHISQRE = \", F15.6, 2X, \"SDEV = \", F15.6");
    // With no fitted datum the quotient is an IEEE division by zero: the
    // field then shows Infinity, or NaN when the chi-square is 0 as well.
    chi_line.write(std::cout, {fval, std::sqrt(fval / static_cast<double>(evaluation.number_data))});
    const FitConfiguration& config = evaluation.final.value().config;
    if (!config.results.empty())
      write_file_whole(config.results, results_json(collect_results(evaluation, xval.first(kHamparSlots), minimizer)));
  }
}

}  // namespace u3
