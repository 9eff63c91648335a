// Forcing a symmetric matrix to be positive-definite.
#pragma once

#include <string_view>

#include "minuit/core/objective.hpp"

namespace minuit {

// make_positive_definite: makes m positive-definite with the smallest
// intervention: a non-positive diagonal element first gets the whole
// diagonal shifted up to 1 + eps; then, if the smallest eigenvalue of the
// unit-diagonal-scaled matrix is below eps times the largest (eps =
// max(1e-6, epsma2)), every diagonal element is multiplied by (1 + padd),
// padd = 1e-3 * largest - smallest.
//   m       in/out  the matrix (a second-derivative matrix or V)
//   status  in/out  Accurate becomes ForcedPosDef when the matrix was changed
//   origin  in      the routine named in the warnings
//   report  out     warnings, and the eigenvalues (the report decides whether
//                   to print them)
// Returns true if the eigenvalues had to be corrected (status word NOT POSDEF).
bool make_positive_definite(SymMatrix& m, MatrixStatus& status, const Precision& prec, std::string_view origin,
                            Report& report);

}  // namespace minuit
