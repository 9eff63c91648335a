// The channel through which an algorithm tells its reader what it does:
// notes, warnings, the steps of an error analysis and its progress. The base
// class prints nothing; the session's report prints at its print level.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "minuit/core/minimum_state.hpp"

namespace minuit {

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

// The warnings of the algorithms; `a` is the number each one names.
enum class Warning {
  StartingMatrixNotPosDef,     // MIGRAD's starting matrix
  SecondDerivativeEntersZero,  // a = the parameter, numbered from 1
  SecondDerivativeZero,        // a = the parameter, numbered from 1
  MatrixInversionFails,
  NegativeDiagonalElement,     // a = its row, numbered from 1
  AddedToDiagonal,             // a = what was added to every diagonal element
  ForcedPositiveDefinite,      // a = the relative amount added to the diagonal
};

// What MINOS tells of one side (sign +1 or -1) of the parameter with
// internal index k.
struct MinosNote {
  enum class Step {
    Start,          // the side is being determined
    Predicted,      // where the matrix puts parameter k (another one): a from, b to, external
    Found,          // a = the signed error
    AtLimit,        // a limit comes first
    CallLimit,      // a = the calls allowed
    NotCalculated,
  };
  Step step;
  std::size_t k;
  int sign;
  double a = 0, b = 0;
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
  virtual void warning(std::string_view origin, Warning, double a = 0) {
    (void)origin;
    (void)a;
  }
  virtual void minos(const MinosNote&) {}
  // Eigenvalues of the unit-diagonal-scaled matrix checked for positive-definiteness.
  virtual void eigenvalues(const std::vector<double>& values) { (void)values; }
  // total_calls: the running count of FCN calls (Objective::calls()).
  virtual void progress(Progress, int iteration, const MinimumState& state, long total_calls) {
    (void)iteration;
    (void)state;
    (void)total_calls;
  }
};

// A report that prints nothing, for algorithms run on plain functions, made
// afresh for each call: migrad(f, state, tuning, maxcalls, tol, silent_report()).
// The temporary lends its Report to the call it is an argument of; nothing
// is shared between calls.
class SilentReport {
 public:
  operator Report&() && { return report_; }

 private:
  Report report_;
};

inline SilentReport silent_report() { return {}; }

}  // namespace minuit
