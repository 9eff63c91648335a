// The floating-point constants every algorithm of the minimiser works with.
#pragma once

namespace minuit {

// Dimensions of the parameter table: external parameters are numbered
// 1 … kMaxExternal, at most kMaxInternal of them variable at once.
inline constexpr int kMaxExternal = 100;
inline constexpr int kMaxInternal = 50;

// "No function value yet" (also preset in FVAL where a missing value must be
// noticed) and "EDM unknown".
inline constexpr double kUndefined = -54321.0;
inline constexpr double kBigEdm = 123456.0;

// Relative precision of the function values and the distances derived from
// it (how close to a limit an internal value may come).
struct Precision {
  double epsmac = 0;  // relative accuracy of FCN values
  double epsma2 = 0;  // its square root (times 2 at start-up): the step scale
  double distnn = 0;  // distance of the internal limit values from pi/2
  double vlimhi = 0;  // internal value standing for "at the upper limit"
  double vlimlo = 0;  // internal value standing for "at the lower limit"

  // The start-up determination: halve t until 1 + t is no longer told from
  // 1, then epsmac = 8 t and epsma2 = 2 sqrt(epsmac). `determined` is false
  // when the loop found no such t (a fallback is used then).
  static Precision machine(bool* determined = nullptr);

  // SET EPSMACHINE: a new epsmac for 0 < e < 0.1 (returns false otherwise,
  // leaving everything unchanged). epsma2 becomes sqrt(epsmac), without the
  // start-up factor 2; the limit distances stay as they were.
  bool set_epsmac(double e);
};

}  // namespace minuit
