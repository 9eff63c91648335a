// MINOS: the errors of one parameter from the profile of F, where the
// minimum of F over all other variable parameters equals Fmin + UP.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "minuit/core/crossing_search.hpp"
#include "minuit/core/objective.hpp"

namespace minuit {

// One side of a MINOS error.
struct MinosSide {
  CrossingOutcome outcome = CrossingOutcome::NotFound;
  double error = 0;  // signed external error when Found; kUndefined at a limit; 0 otherwise
};

struct MinosResult {
  MinosSide negative, positive;
  bool new_minimum = false;
  std::vector<double> new_x;  // the lower point (internal, all variable parameters) when new_minimum
  double new_fval = 0;
};

// minos_errors: the positive, then the negative MINOS error of the
// variable parameter with internal index k.
//   f         in/out  the function (its call counter counts every inner call)
//   minimum   in      the minimum: x, fval, V (an error matrix is needed for
//                     the first trial points) and werr (parabolic errors)
//   k         in      internal index of the parameter
//   tuning    in      UP, strategy (the inner minimisations use one less)
//   maxcalls  in      calls allowed for each side
//   report    out     at print level >= 2 which side is being determined
//                     and the result; at >= 1 the sides not found (at
//                     limit, call limit, not calculated); the inner MIGRAD
//                     messages two levels lower
// For each side s = +1, -1 the first trial is u + s werr_k (clamped to the
// limits; unlimited parameters get u +- 100 werr_k for that), the other
// parameters starting where the matrix predicts; then the crossing search
// along the line through u and the trial. Found: the error is the signed
// external distance of the crossing from u. The search stops at once when
// an inner minimum lies more than 0.01 UP below Fmin (new_minimum).
MinosResult minos_errors(Objective& f, const MinimumState& minimum, std::size_t k, const Tuning& tuning,
                         long maxcalls, Report& report);

}  // namespace minuit
