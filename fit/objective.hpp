// The objective that u3fit hands to the minimiser.
#pragma once

#include <span>

#include "minuit/minuit.hpp"

namespace u3 {

// fcn — the minimiser's objective (the FCN protocol).
//
//   npar   in   number of variable parameters; not used
//   grad   out  never written: the fit gives no derivatives
//   fval   out  the chi-square of xval(1 … 14), from the utility routine
//   xval   in   the external parameter values; xval[0 … 13] are P11 … P47,
//               further parameters are ignored
//   iflag  in   why the minimiser calls; stored in minuit_iflag first
//   futil  in   the utility routine, here the chi-square evaluation
//
// Prints " FCN iflag = " and iflag when iflag = 1 and the print level read
// by the previous evaluation is above 1; on iflag = 3 (the final call of a
// fit) the parameter block with three leading blanks and the line
// "CHISQRE = " … "SDEV = " with the data count of the same evaluation.
void fcn(int npar, std::span<double> grad, double& fval, std::span<const double> xval, int iflag,
         const minuit::Futil& futil);

}  // namespace u3
