// Inexact line search of MIGRAD along a descent direction.
#pragma once

#include <span>

#include "minuit/core/objective.hpp"

namespace minuit {

struct LineSearchResult {
  double lambda = 0;  // best multiple of the step found (0: nothing beat F(x0))
  double fval = 0;    // F at x0 + lambda * step
};

// line_search: searches x0 + lambda * step, lambda in [-100, 1000], for a
// lower function value, with parabolas through F(x0), the slope at x0 and the
// points tried, at most 12 points.
//   f          in/out  the function; one call per point
//   x0, f0     in      start point and F(x0)
//   step       in      the direction (the Newton step, lambda = 1 first)
//   slope      in      step . gradient at x0 (negative)
//   tolerance  in      relative accuracy wanted on lambda (MIGRAD uses 0.05)
// A function value that is not finite counts as worse than any other.
// Prints nothing; the caller moves to x0 + lambda * step.
LineSearchResult line_search(Objective& f, std::span<const double> x0, double f0, std::span<const double> step,
                             double slope, double tolerance, const Precision& prec);

}  // namespace minuit
