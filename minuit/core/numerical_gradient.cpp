/*
 * Computes first derivatives in internal coordinates in three ways. numerical_gradient uses
 * central differences with a step per parameter refined over cycles. gradient_at takes the
 * function's own gradient when it supplies one. refine_gradient uses differences with shrinking
 * steps. Both difference routines restore x[i] after each pair of calls, so every evaluation moves
 * one coordinate only, and both keep the sign of gstep, which marks a limited parameter.
 */
#include "minuit/core/numerical_gradient.hpp"

#include <algorithm>
#include <cmath>

namespace minuit {

namespace {
struct GradientCycles {
  int cycles;
  double step_tolerance;
  double gradient_tolerance;
};

GradientCycles cycles_for(int strategy) {
  if (strategy <= 0) return {2, 0.5, 0.1};
  if (strategy == 1) return {3, 0.3, 0.05};
  return {5, 0.1, 0.02};
}

// The round-off of a difference of F near fval.
double difference_floor(double fval, const Tuning& tuning) {
  return 8.0 * tuning.prec.epsma2 * (std::abs(fval) + tuning.up);
}

// The step whose round-off (dfmin) and truncation errors balance for a
// second derivative g2 and a gradient grd.
double balanced_step(double dfmin, double g2, double grd, const Precision& p) {
  // The added epsma2 terms keep the denominator positive when g2 is zero, so the step stays
  // finite.
  return std::sqrt(dfmin / (std::abs(g2) + (p.epsma2 + std::abs(grd * p.epsma2))));
}
}  // namespace

void numerical_gradient(Objective& f, MinimumState& s, const Tuning& tuning) {
  const Precision& p = tuning.prec;
  const GradientCycles c = cycles_for(tuning.strategy);
  const double dfmin = difference_floor(s.fval, tuning);
  const double vrysml = 8.0 * p.epsmac * p.epsmac;
  std::vector<double> x = s.x;
  for (std::size_t i = 0; i < s.npar(); ++i) {
    const double grd_before = s.grd[i];
    const double xtf = x[i];
    double stepb4 = 0.0;
    for (int cycle = 0; cycle < c.cycles; ++cycle) {
      // The balanced step, kept within a factor 10 of the previous one.
      const double optstp = balanced_step(dfmin, s.g2[i], grd_before, p);
      // Between them, the following lines keep the step at least a tenth and at most ten times the
      // previous gstep. A limited parameter is capped at 0.5. The step never falls below stpmin,
      // so x ± step still differs from x.
      double step = std::max(optstp, std::abs(0.1 * s.gstep[i]));
      if (s.gstep[i] < 0.0 && step > 0.5) step = 0.5;
      const double stpmax = 10.0 * std::abs(s.gstep[i]);
      if (step > stpmax) step = stpmax;
      const double stpmin = std::max(vrysml, 8.0 * std::abs(p.epsma2 * x[i]));
      if (step < stpmin) step = stpmin;
      // On the first cycle stepb4 is 0, so the ratio is 1, above every tolerance, and at least one
      // pair of calls is made.
      if (std::abs((step - stepb4) / step) < c.step_tolerance) break;
      s.gstep[i] = std::copysign(step, s.gstep[i]);
      stepb4 = step;
      x[i] = xtf + step;
      const double fs1 = f(x);
      x[i] = xtf - step;
      const double fs2 = f(x);
      x[i] = xtf;
      const double grdold = s.grd[i];
      s.grd[i] = 0.5 * (fs1 - fs2) / step;
      // Uses s.fval as F(x), so fval must be the value at s.x for g2 to be right.
      s.g2[i] = (fs1 + fs2 - 2.0 * s.fval) / (step * step);
      if (!std::isfinite(s.grd[i])) break;
      // The dfmin/step term keeps the relative change defined when the gradient is zero.
      if (std::abs(grdold - s.grd[i]) / (std::abs(s.grd[i]) + dfmin / step) < c.gradient_tolerance) break;
    }
  }
}

void balance_gradient_steps(MinimumState& s, const Tuning& tuning) {
  const double dfmin = difference_floor(s.fval, tuning);
  for (std::size_t i = 0; i < s.npar(); ++i)
    s.gstep[i] = std::copysign(balanced_step(dfmin, s.g2[i], s.grd[i], tuning.prec), s.gstep[i]);
}

void gradient_at(Objective& f, MinimumState& s, const Tuning& tuning) {
  if (f.has_user_gradient()) {
    std::vector<double> g(s.npar());
    // When the function's derivatives are not available, the numerical gradient also updates g2
    // and gstep.
    if (f.user_gradient(s.x, g)) {
      s.grd = std::move(g);
      return;
    }
  }
  numerical_gradient(f, s, tuning);
}

void refine_gradient(Objective& f, MinimumState& s, const Tuning& tuning, int cycles,
                     std::vector<double>* dgrd) {
  const Precision& p = tuning.prec;
  // Half the floor numerical_gradient uses, since these steps aim at a finer derivative.
  const double dfmin = 4.0 * p.epsma2 * (std::abs(s.fval) + tuning.up);
  if (dgrd) dgrd->assign(s.npar(), 0.0);
  std::vector<double> x = s.x;
  for (std::size_t i = 0; i < s.npar(); ++i) {
    const double xtf = x[i];
    const double dmin = 4.0 * p.epsma2 * std::abs(xtf);
    const double epspri = p.epsma2 + std::abs(s.grd[i] * p.epsma2);
    const double optstp = std::sqrt(dfmin / (std::abs(s.g2[i]) + epspri));
    // Starts at most at a fifth of the last step, below the step that gave g2.
    double d = std::min(0.2 * std::abs(s.gstep[i]), optstp);
    if (d < dmin) d = dmin;
    double chgold = 10000.0;
    double grdold = s.grd[i], grdnew = s.grd[i], dgmin = 0.0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
      x[i] = xtf + d;
      const double fs1 = f(x);
      x[i] = xtf - d;
      const double fs2 = f(x);
      x[i] = xtf;
      grdold = s.grd[i];
      grdnew = 0.5 * (fs1 - fs2) / d;
      // Differences below this are round-off of the function values.
      dgmin = p.epsmac * (std::abs(fs1) + std::abs(fs2)) / d;
      if (grdnew == 0.0 || !std::isfinite(grdnew)) break;
      const double change = std::abs((grdold - grdnew) / grdnew);
      // Once the change grows again, the previous estimate stands, because s.grd[i] and gstep are
      // not overwritten.
      if (change > chgold && cycle > 0) break;
      chgold = change;
      s.grd[i] = grdnew;
      s.gstep[i] = std::copysign(d, s.gstep[i]);
      if (change < 0.05) break;
      if (std::abs(grdold - grdnew) < dgmin) break;
      if (d < dmin) break;
      // Each cycle shrinks the step fivefold: 1e-3, then 2e-4, then 4e-5.
      d *= 0.2;
    }
    // The error is the round-off floor or the last change, whichever is larger.
    if (dgrd) (*dgrd)[i] = std::max(dgmin, std::abs(grdold - grdnew));
  }
}

}  // namespace minuit
