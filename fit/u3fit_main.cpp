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
    minuit::minuit(
        minuit::ViewingFcn([&context](int npar, std::span<double> grad, double& fval, std::span<const double> xval,
                                      int iflag, const minuit::Futil& futil, const minuit::MinimizerView& minimizer) {
          u3::fcn(context, npar, grad, fval, xval, iflag, futil, minimizer);
        }),
        [&context](std::span<const double> p) { return u3::chisqre(p, context); });
  });
}
