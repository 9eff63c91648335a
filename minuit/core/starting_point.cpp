/*
 * Turns a parameter's external value, step and limits into its internal starting record, and
 * collects those records into a minimisation state with no error matrix. The internal step is
 * found by mapping value plus and minus the step through the limit transform. The
 * second-derivative and gradient guesses come from that internal step, so that a move of one
 * internal step changes F by about up.
 */
#include "minuit/core/starting_point.hpp"

#include <algorithm>
#include <cmath>

namespace minuit {

StartingParameter starting_parameter(double value, double step, const Limits& lim, const Tuning& tuning) {
  StartingParameter r;
  const Precision& p = tuning.prec;
  auto internal_of = [&](double u) { return to_internal(u, lim, p).theta; };
  InternalParameter& q = r.internal;
  const InternalValue start = to_internal(value, lim, p);
  q.x = start.theta;
  r.hit = start.hit;
  q.werr = step;
  const double vplu = internal_of(value + step) - q.x;
  const double vminu = internal_of(value - step) - q.x;
  q.dirin = 0.5 * (std::abs(vplu) + std::abs(vminu));
  // A zero, negative, NaN or infinite spread would make g2 infinite or undefined, so epsma2 is
  // used in its place.
  if (!(q.dirin > 0.0) || !std::isfinite(q.dirin)) q.dirin = p.epsma2;
  // With F close to g2/2 times x squared, a move of dirin raises F by exactly up; for example, up
  // = 1 and dirin = 0.5 give g2 = 8.
  q.g2 = 2.0 * tuning.up / (q.dirin * q.dirin);
  q.gstep = std::max(8.0 * p.epsma2 * std::abs(q.x), 0.1 * q.dirin);
  q.grd = q.g2 * q.dirin;
  // For a limited parameter the step is capped at 0.5 and stored negative; for example, a gstep of
  // 0.8 becomes -0.5.
  if (lim.limited) q.gstep = -std::min(q.gstep, 0.5);
  return r;
}

MinimumState starting_state(std::span<const double> values, std::span<const double> steps,
                            const std::vector<Limits>& limits, const Tuning& tuning) {
  MinimumState s;
  for (std::size_t i = 0; i < values.size(); ++i)
    s.insert(i, starting_parameter(values[i], steps[i], limits[i], tuning).internal);
  s.forget_matrix();
  return s;
}

}  // namespace minuit
