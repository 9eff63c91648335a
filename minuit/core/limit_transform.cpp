#include "minuit/core/limit_transform.hpp"

#include <cmath>

namespace minuit {

double to_external(double theta, const Limits& lim) {
  if (!lim.limited) return theta;
  return lim.lower + 0.5 * (lim.upper - lim.lower) * (std::sin(theta) + 1.0);
}

double dext_dint(double theta, const Limits& lim) {
  if (!lim.limited) return 1.0;
  return 0.5 * (lim.upper - lim.lower) * std::cos(theta);
}

InternalValue to_internal(double external, const Limits& lim, const Precision& prec) {
  InternalValue r{external, external, LimitHit::Inside};
  if (!lim.limited) return r;
  const double y = 2.0 * (external - lim.lower) / (lim.upper - lim.lower) - 1.0;
  const double y2 = y * y;
  // A NaN external value lands here too (the comparison fails): it is put at
  // the lower limit rather than let into the algorithms.
  if (!(y2 < 1.0 - prec.epsma2)) {
    const bool below = !(y >= 0.0);
    r.theta = below ? prec.vlimlo : prec.vlimhi;
    r.external = to_external(r.theta, lim);
    if (y2 > 1.0 || std::isnan(y))
      r.hit = below ? LimitHit::BroughtBackFromBelow : LimitHit::BroughtBackFromAbove;
    else
      r.hit = below ? LimitHit::AtLower : LimitHit::AtUpper;
    return r;
  }
  r.theta = std::asin(y);
  return r;
}

}  // namespace minuit
