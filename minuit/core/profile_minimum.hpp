// The minimum of F over some variable parameters while the others are held
// at given values: the inner minimisation of MINOS and MNCONTOUR.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "minuit/core/objective.hpp"

namespace minuit {

// How an inner minimisation ended.
enum class ProfileStatus {
  Ok,          // MIGRAD converged
  CallLimit,   // the calls allowed ran out
  Failed,      // MIGRAD failed otherwise (or F is not finite)
  NewMinimum,  // F fell more than 0.01 UP below the minimum it started from
};

struct ProfileValue {
  ProfileStatus status = ProfileStatus::Failed;
  double f = 0;  // the inner minimum
};

// ProfileMinimum: F minimised over the free variable parameters with the
// held ones (internal indices `held`) at given internal values. Each inner
// minimisation is a nested MIGRAD (no verification by HESSE, its messages
// two print levels lower) with strategy max(strategy - 1, 0) and tolerance
// 0.05 UP. It starts from the inner minimum nearest in the held parameters
// (in units of their errors; the minimum itself counts as one), moved along
// the regression of the free parameters on the held ones that the error
// matrix of the minimum predicts, with that minimum's matrix and steps.
// The gradient steps taken from the minimum are first set to the balanced
// ones (balance_gradient_steps). Every inner minimum made is kept, so an
// object serves one search (a crossing search makes at most 15).
class ProfileMinimum {
 public:
  //   f        the function of all variable parameters (its call counter
  //            keeps counting the inner calls)
  //   minimum  the minimum with its error matrix V (any status) and fval
  //   held     internal indices of the held parameters (one or two)
  ProfileMinimum(Objective& f, const MinimumState& minimum, std::vector<std::size_t> held, const Tuning& tuning,
                 Report& report);

  // The inner minimum at held internal values theta, within maxcalls calls
  // (maxcalls <= 0 gives CallLimit at once).
  ProfileValue at(std::span<const double> theta, long maxcalls);

  // The full internal point and state of the last inner minimum (x has
  // every variable parameter, the held ones at their values).
  const std::vector<double>& last_point() const { return full_x_; }
  double last_value() const { return full_f_; }
  // Predicted starting values of the free parameters at theta (the
  // regression from the original minimum), as a full internal point.
  std::vector<double> predicted_point(std::span<const double> theta) const;

 private:
  Objective& f_;
  MinimumState minimum_;
  std::vector<std::size_t> held_, free_;
  Tuning tuning_;
  Report& report_;
  // An inner minimum (free parameters only) and the held values it belongs to.
  struct Known {
    std::vector<double> theta;
    MinimumState state;
  };
  const Known& nearest(std::span<const double> theta) const;

  std::vector<std::vector<double>> slope_;  // d x_free / d theta_held, per free parameter
  std::vector<double> scale_;               // 1 / V_hh of each held parameter (1 without V)
  std::vector<Known> known_;                // the minimum first, then each inner minimum made
  std::vector<double> full_x_;
  double full_f_ = 0;
};

}  // namespace minuit
