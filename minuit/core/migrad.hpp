// MIGRAD: variable-metric minimisation.
#pragma once

#include "minuit/core/objective.hpp"

namespace minuit {

struct MigradResult {
  bool converged = false;   // EDM below its criterion (and verified, where required)
  bool call_limit = false;  // stopped because the call limit was reached
};

// migrad: minimises F from state.x with the variable-metric method
// (Davidon-Fletcher-Powell with Fletcher's switch to BFGS), an inexact line
// search, numerical first derivatives (or the function's own) and restarts
// from a full HESSE.
//   f          in/out  the function
//   state      in/out  in: x, fval (evaluated first if undefined), the
//                      derivative information, and any matrix to start from;
//                      out: the minimum found with grd, g2, gstep, dirin, V,
//                      matrix status, dcovar, edm, werr (parabolic errors)
//                      and the status word (CONVERGED, FAILED, CALL LIMIT,
//                      NOT POSDEF)
//   tuning     in/out  up, strategy, precision; a failed strategy 0 raises
//                      the strategy to 1 for good
//   maxcalls   in      limit on the calls of this MIGRAD, checked before each iteration
//   tolerance  in      converged when EDM < 1e-3 tolerance (the loop itself
//                      stops at a tenth of that)
//   nested     in      true inside another algorithm: no verification by HESSE
//   report     out     notes, warnings and progress (start, iterations, end)
// Stops cleanly (not converged) when F or its derivatives are not finite.
MigradResult migrad(Objective& f, MinimumState& state, Tuning& tuning, long maxcalls, double tolerance,
                    Report& report, bool nested = false);

}  // namespace minuit
