#include "minuit/core/precision.hpp"

#include <cmath>
#include <numbers>

namespace minuit {

namespace {
// 1 + t goes through a stored double before the subtraction, whatever the
// compiler would keep in registers.
double stored_difference(double one_plus_t) {
  volatile double stored = one_plus_t;
  return stored - 1.0;
}
}  // namespace

Precision Precision::machine(bool* determined) {
  Precision p;
  double t = 0.5;
  bool found = false;
  for (int i = 0; i < 100; ++i) {
    t *= 0.5;
    if (stored_difference(1.0 + t) < t) {
      found = true;
      break;
    }
  }
  if (!found) t = 1.0e-7;  // single-precision fallback
  if (determined) *determined = found;
  p.epsmac = 8.0 * t;
  p.epsma2 = 2.0 * std::sqrt(p.epsmac);
  p.distnn = 8.0 * std::sqrt(p.epsma2);
  p.vlimhi = std::numbers::pi / 2 - p.distnn;
  p.vlimlo = -std::numbers::pi / 2 + p.distnn;
  return p;
}

bool Precision::set_epsmac(double e) {
  if (!(e > 0.0 && e < 0.1)) return false;
  epsmac = e;
  epsma2 = std::sqrt(e);
  return true;
}

}  // namespace minuit
