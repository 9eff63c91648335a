// The internal starting record of a variable parameter from its definition.
#pragma once

#include <span>
#include <vector>

#include "minuit/core/limit_transform.hpp"
#include "minuit/core/minimum_state.hpp"
#include "minuit/core/objective.hpp"

namespace minuit {

struct StartingParameter {
  InternalParameter internal;
  // Where the value fell relative to the limits (the caller warns unless
  // Inside); value +- step only measure the internal step, and are not
  // reported.
  LimitHit hit = LimitHit::Inside;
};

// starting_parameter: for external value u and step w > 0: internal value
// theta(u); internal step dirin = (|theta(u+w) - theta(u)| + |theta(u-w) -
// theta(u)|)/2; g2 = 2 up/dirin^2; grd = g2 dirin; gstep = max(8 epsma2
// |theta|, dirin/10), for a limited parameter at most 0.5 and stored negative;
// werr = w.
StartingParameter starting_parameter(double value, double step, const Limits& limits, const Tuning& tuning);

// starting_state: the state of the variable parameters defined with these
// values, steps and limits (for running the algorithms on a plain function).
MinimumState starting_state(std::span<const double> values, std::span<const double> steps,
                            const std::vector<Limits>& limits, const Tuning& tuning);

}  // namespace minuit
