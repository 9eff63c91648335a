// The user's function FCN as the session calls it.
#pragma once

#include <functional>
#include <span>

#include "minuit/session/minimizer_view.hpp"

namespace minuit {

// xval and grad hold the external parameters: xval[k-1] is parameter k (100
// slots; undefined parameters are 0).
// FUTIL is handed to FCN untouched and never called by the library.
using Futil = std::function<double(std::span<const double>)>;
// FCN(npar, grad, fval, xval, iflag, futil): npar is the number of variable
// parameters; fval receives the function value; grad is filled for IFLAG 2.
using Fcn = std::function<void(int npar, std::span<double> grad, double& fval, std::span<const double> xval,
                               int iflag, const Futil& futil)>;
// The same FCN with a last argument: the minimiser's state at the call, to be
// read through its query interface (values, errors, MINOS errors, limits,
// the error matrix, the status) and not kept beyond the call.
using ViewingFcn = std::function<void(int npar, std::span<double> grad, double& fval, std::span<const double> xval,
                                      int iflag, const Futil& futil, const MinimizerView& minimizer)>;

}  // namespace minuit
