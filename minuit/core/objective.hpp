// The function the algorithms minimise, seen in internal coordinates, and the
// settings and report channel every algorithm shares.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "minuit/core/limit_transform.hpp"
#include "minuit/core/minimum_state.hpp"
#include "minuit/core/precision.hpp"

namespace minuit {

// FCN as a function of the internal values of the variable parameters. Every
// evaluation is counted; the count starts where the caller says, so that an
// algorithm can measure its calls against a limit and the session can keep
// its running total.
class Objective {
 public:
  using Function = std::function<double(std::span<const double> x)>;
  // Writes the internal gradient at x from the function's own derivatives.
  using Gradient = std::function<void(std::span<const double> x, std::span<double> grad)>;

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
  void user_gradient(std::span<const double> x, std::span<double> grad) {
    ++calls_;
    g_(x, grad);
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

// What the SET commands decide for the algorithms.
struct Tuning {
  double up = 1.0;    // FCN change that defines one error (ERRORDEF)
  int strategy = 1;   // 0 economical … 2 careful
  Precision prec = Precision::machine();
};

// The messages an algorithm may have for its reader; which of them are
// printed, and how, is the business of the Report implementation.
enum class Note {
  FirstCallAtNewPoint,    // the minimum had to be evaluated first
  MigradStart,            // a = strategy, b = convergence criterion on EDM
  MigradCallLimit,
  MigradNoImprovement,
  MigradMachineAccuracy,
  MigradStrategyRaised,   // strategy 0 failed, now 1
  MigradNotConverged,
  MigradConverged,
  MigradVerify,
  MigradMatrixChange,     // a = relative change of V in percent
  HesseStart,
  HesseSuccess,
  HesseFails,
  SimplexStart,           // a = tolerance on the spread
  SimplexConverged,
  SimplexNotConverged,
  SimplexFlat,            // a = number of variable parameters
};

// Points where an algorithm offers its current state for a table.
enum class Progress { MigradStart, MigradIteration, MigradEnd, SimplexStart, SimplexCycle, SimplexEnd };

class Report {
 public:
  virtual ~Report() = default;
  virtual void note(Note, double a = 0, double b = 0) {
    (void)a;
    (void)b;
  }
  virtual void warning(std::string_view origin, const std::string& text) {
    (void)origin;
    (void)text;
  }
  // A message of an error analysis, printed when the print level is at
  // least `level`.
  virtual void text(int level, const std::string& line) {
    (void)level;
    (void)line;
  }
  // Eigenvalues of the unit-diagonal-scaled matrix checked for positive-definiteness.
  virtual void eigenvalues(const std::vector<double>& values) { (void)values; }
  // total_calls: the running count of FCN calls (Objective::calls()).
  virtual void progress(Progress, int iteration, const MinimumState& state, long total_calls) {
    (void)iteration;
    (void)state;
    (void)total_calls;
  }
};

// The function value at the state's point, evaluated first if it is not
// known yet (the algorithms start from a known minimum).
inline void evaluate_if_undefined(Objective& f, MinimumState& state, Report& report) {
  if (state.fval != kUndefined) return;
  report.note(Note::FirstCallAtNewPoint);
  state.fval = f(state.x);
}

// A report that prints nothing, for algorithms run on plain functions.
inline Report& silent_report() {
  static Report quiet;
  return quiet;
}

}  // namespace minuit
