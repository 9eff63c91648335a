// The transformation between the external value of a parameter with two
// limits a < b and the internal value the algorithms vary:
//   external = a + (b - a) (sin(theta) + 1) / 2,
//   theta    = asin(2 (external - a) / (b - a) - 1).
// Parameters without limits use the identity.
#pragma once

#include "minuit/core/precision.hpp"

namespace minuit {

struct Limits {
  bool limited = false;
  double lower = 0;
  double upper = 0;
};

// External value of internal value theta.
double to_external(double theta, const Limits& lim);

// d(external)/d(internal) at theta: (b - a) cos(theta) / 2, or 1 without limits.
double dext_dint(double theta, const Limits& lim);

// Where an external value lies relative to the limits when converted.
enum class LimitHit { Inside, AtLower, AtUpper, BroughtBackFromBelow, BroughtBackFromAbove };

struct InternalValue {
  double theta = 0;     // internal value
  double external = 0;  // the external value it stands for (moved inside when on or beyond a limit)
  LimitHit hit = LimitHit::Inside;
};

// Internal value of an external one. A value within relative distance epsma2
// of a limit, on it or beyond it is replaced by the internal value
// vlimlo/vlimhi just inside the limit; `external` then holds the matching
// external value and `hit` says what happened (the caller warns).
InternalValue to_internal(double external, const Limits& lim, const Precision& prec);

}  // namespace minuit
