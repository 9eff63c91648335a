// The objective that u3fit hands to the minimiser.
#pragma once

#include <span>

#include "fit/fit_context.hpp"
#include "minuit/minuit.hpp"

namespace u3 {

// fcn — the minimiser's objective (the FCN protocol), on the fit's context.
//
//   context  in/out  the fit's context: its print level in force is handed
//                    to the evaluation and replaced by the one it printed at.
//   npar     in      number of variable parameters; not used
//   grad     out     at iflag = 2, grad[0 … 13] = ∂χ²/∂P11 … ∂χ²/∂P47 by the
//                    Hellmann–Feynman theorem (level_derivatives.hpp), from
//                    the same evaluation; left as it was where they are not
//                    defined (a fitted or reference level degenerate in its
//                    block); not written at other iflags
//   fval     out     the chi-square of xval(1 … 14) (chisqre)
//   xval     in      the external parameter values; xval[0 … 13] are P11 …
//                    P47, further parameters are ignored
//   iflag    in      why the minimiser calls
//   minimizer in     the minimiser's state at this call (read at IFLAG 3)
//
// Prints " FCN iflag = " and iflag when iflag = 1 and the print level in
// force (that of the previous evaluation) is above 1; on iflag = 3 (the
// final call of a fit) the parameter block with three leading blanks and
// the line "CHISQRE = " … "SDEV = " with the data count of the same
// evaluation; then, when that evaluation's fit configuration names a
// results file, writes it whole (collect_results, results_json,
// write_file_whole; a file that cannot be written is an OutputError naming
// it).
void fcn(FitContext& context, int npar, std::span<double> grad, double& fval, std::span<const double> xval,
         int iflag, const minuit::MinimizerView& minimizer);

}  // namespace u3
