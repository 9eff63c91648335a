// The search for the point where a profile of F crosses Fmin + UP.
#pragma once

#include <functional>

#include "minuit/core/profile_minimum.hpp"

namespace minuit {

enum class CrossingOutcome {
  Found,
  AtLimit,     // F stays below the level up to a parameter limit
  CallLimit,   // an inner minimisation ran out of calls
  NotFound,    // no crossing within the range or 15 points, or an inner failure
  NewMinimum,  // an inner minimisation found a lower minimum (search abandoned)
};

struct CrossingResult {
  CrossingOutcome outcome = CrossingOutcome::NotFound;
  double a = 0;    // the crossing (Found), the limit (AtLimit), or the last point
  int points = 0;  // inner minimisations made
};

// crossing_search: finds a with profile(a) = fmin + up along a line on which
// a = -1 is the minimum (profile(-1) = fmin) and a = 0 the first guess.
//   profile  in  the inner minimum at a (one ProfileMinimum::at call)
//   fmin     in  F at the minimum
//   up       in  the level above fmin (UP)
//   amax     in  the largest a allowed (100 for no limit, less where a
//                parameter limit would be crossed)
//   limited  in  true when amax is a parameter limit: F below the level at
//                amax then gives AtLimit rather than NotFound
// The first step uses the parabolic model profile - fmin = c (1 + a)^2,
// later steps the parabola through the three points nearest the level when
// the third lies within up of it, else the power law profile - fmin =
// c (1 + a)^p through the two nearest (p = 4 at the flat bottom of a
// quartic profile), kept inside the bracket once the level is bracketed.
// A point within 0.01 up of the level is taken when the crossing that
// interpolation estimates lies within 0.01 (0.01 |a| beyond 1) of it; that
// estimate is returned (an exact parabola takes one point). At most 15
// points. Prints nothing.
CrossingResult crossing_search(const std::function<ProfileValue(double a)>& profile, double fmin, double up,
                               double amax, bool limited);

}  // namespace minuit
