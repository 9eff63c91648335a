// u3fit: fits the general Hamiltonian to experimental bending levels. The
// minimiser reads its command stream from standard input and calls the
// objective, which evaluates the chi-square in the fit's context.
#include "common/run.hpp"
#include "fit/chisqre.hpp"
#include "fit/fit_context.hpp"
#include "fit/objective.hpp"
#include "minuit/minuit.hpp"

int main() {
  return u3::run_program("u3fit", [] {
    u3::FitContext context;
    minuit::mintio(5, 6, 7);
    const minuit::DriverResult result = minuit::minuit(
        minuit::ViewingFcn([&context](int npar, std::span<double> grad, double& fval, std::span<const double> xval,
                                      int iflag, const minuit::Futil& futil, const minuit::MinimizerView& minimizer) {
          u3::fcn(context, npar, grad, fval, xval, iflag, futil, minimizer);
        }),
        [&context](std::span<const double> p) { return u3::chisqre(p, context); });
    // The minimiser has printed its report; a run it could not finish as the
    // stream asked, or whose SAVE was lost, must not end with status 0.
    if (result.ending == minuit::Ending::ReadError || result.ending == minuit::Ending::BadDefinitions)
      throw u3::InputError(result.problem);
    if (!result.save_failure.empty()) throw u3::FatalError("u3fit: SAVE failed: " + result.save_failure);
  });
}
