// SIMPLEX: the Nelder-Mead method with a parabolic move.
#pragma once

#include "minuit/core/objective.hpp"

namespace minuit {

struct SimplexResult {
  bool converged = false;
  bool call_limit = false;
};

// simplex: minimises F from state.x with a simplex of npar + 1 points
// (reflection 1, contraction 0.5, expansion 2, a parabolic move of 4 … 8),
// built by single-parameter searches with steps from the current errors.
//   f          in/out  the function
//   state      in/out  in: x, fval (evaluated first if undefined), werr;
//                      out: the best point, fval, edm = the spread F(worst) -
//                      F(best), dirin = the extent of the simplex per
//                      parameter, status (PROGRESS on a new best point,
//                      CALL LIMIT, FAILED); grd, g2 and the matrix are untouched
//   maxcalls   in      calls allowed from the start of this SIMPLEX
//   tolerance  in      converged when two successive spreads are below it
//   report     out     start, end and flat-function notes, progress tables
// A function value that is not finite counts as worse than any other.
SimplexResult simplex(Objective& f, MinimumState& state, const Tuning& tuning, long maxcalls, double tolerance,
                      Report& report);

}  // namespace minuit
