// The function the algorithms minimise, seen in internal coordinates. With
// it come the tuning and the report channel every algorithm takes.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "minuit/core/limit_transform.hpp"
#include "minuit/core/minimum_state.hpp"
#include "minuit/core/precision.hpp"
#include "minuit/core/report.hpp"
#include "minuit/core/tuning.hpp"

namespace minuit {

// FCN as a function of the internal values of the variable parameters. Every
// evaluation is counted; the count starts where the caller says, so that an
// algorithm can measure its calls against a limit and the session can keep
// its running total.
class Objective {
 public:
  using Function = std::function<double(std::span<const double> x)>;
  // Writes the internal gradient at x from the function's own derivatives;
  // returns false when the function gave none at x (it left one of them
  // undefined), so that the caller takes numerical ones instead.
  using Gradient = std::function<bool(std::span<const double> x, std::span<double> grad)>;

  Objective(Function f, std::vector<Limits> limits, Gradient user_gradient = {}, long calls = 0)
      : f_(std::move(f)), g_(std::move(user_gradient)), limits_(std::move(limits)), calls_(calls) {}

  // A function of the external values, seen through the limit transformation.
  static Objective of_external(Function f_external, std::vector<Limits> limits) {
    std::vector<Limits> lim = limits;
    Function internal = [f = std::move(f_external), lim](std::span<const double> x) {
      std::vector<double> u(x.size());
      for (std::size_t i = 0; i < x.size(); ++i) u[i] = to_external(x[i], lim[i]);
      return f(u);
    };
    return Objective(std::move(internal), std::move(limits));
  }

  double operator()(std::span<const double> x) {
    ++calls_;
    return f_(x);
  }
  bool has_user_gradient() const { return static_cast<bool>(g_); }
  bool user_gradient(std::span<const double> x, std::span<double> grad) {
    ++calls_;
    return g_(x, grad);
  }

  std::size_t npar() const { return limits_.size(); }
  const Limits& limits(std::size_t i) const { return limits_[i]; }
  const std::vector<Limits>& limits() const { return limits_; }
  long calls() const { return calls_; }

 private:
  Function f_;
  Gradient g_;
  std::vector<Limits> limits_;
  long calls_;
};

// begin_minimisation — the start MIGRAD and SIMPLEX share: the function
// value at the state's point, evaluated first if it is not known yet (the
// algorithms start from a known minimum).
//   f       in/out  the objective; called once when state.fval is undefined.
//   state   in/out  fval holds the value at x on return.
//   report  in/out  notes the call at a new point (FirstCallAtNewPoint).
// Returns the calls f has made by then, from which the caller's call limit
// counts: the value of the starting point is not charged to it.
inline long begin_minimisation(Objective& f, MinimumState& state, Report& report) {
  if (state.fval == kUndefined) {
    report.note(Note::FirstCallAtNewPoint);
    state.fval = f(state.x);
  }
  return f.calls();
}

}  // namespace minuit
