// u3fit: fits the general Hamiltonian to experimental bending levels. The
// minimiser reads its command stream from standard input and calls the
// objective, which evaluates the chi-square in the fit's context.
#include "common/cores.hpp"
#include "common/lapack.hpp"
#include "common/run.hpp"
#include "fit/fit_context.hpp"
#include "fitprogram/objective.hpp"
#include "minuit/minuit.hpp"

int main(int argc, char** argv) {
  const u3::Program program{
      "u3fit", "< commands",
      "Fits the coefficients P11 ... P47 of the general Hamiltonian to experimental\n"
      "levels. Reads the minimiser's command stream (a title, the parameters, the\n"
      "commands) on standard input, and the fit configuration minuit_u3_fit.inp and\n"
      "the levels file it names in the working directory; writes the report on\n"
      "standard output.\n"};
  return u3::run_program(program, argc, argv, [] {
    u3::FitContext context;
    context.threads = u3::program_threads();
    u3::use_one_blas_thread();
    const minuit::DriverResult result = minuit::minuit(
        minuit::ViewingFcn([&context](int npar, std::span<double> grad, double& fval, std::span<const double> xval,
                                      int iflag, const minuit::Futil&, const minuit::MinimizerView& minimizer) {
          u3::fcn(context, npar, grad, fval, xval, iflag, minimizer);
        }),
        // The objective evaluates the chi-square itself: no utility routine.
        minuit::Futil{});
    // The minimiser has printed its report; a run it could not finish as the
    // stream asked, or whose SAVE was lost, must not end with status 0.
    if (result.ending == minuit::Ending::ReadError || result.ending == minuit::Ending::BadDefinitions)
      throw u3::InputError(result.problem);
    if (!result.save_failure.empty()) throw u3::FatalError("u3fit: SAVE failed: " + result.save_failure);
  });
}
