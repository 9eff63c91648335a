// What FCN may read of the minimiser while it is being called: the classic
// query routines (a parameter's value, error and limits; its MINOS errors;
// the external error matrix; the status of the minimisation) as one
// read-only interface, handed to FCN by the driver with every call.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace minuit {

class MinimizerView {
 public:
  virtual ~MinimizerView() = default;

  enum class ParameterKind { undefined, constant, variable, fixed };

  struct Parameter {
    std::string name;  // as defined, trailing blanks removed; empty when undefined
    ParameterKind kind = ParameterKind::undefined;
    double value = 0.0;      // the external value
    double error = 0.0;      // the parabolic error of a variable parameter, the last one of a fixed one, else 0
    bool limited = false;    // lower and upper hold its limits when true
    double lower = 0.0, upper = 0.0;
    int internal = 0;        // its number 1 … npar among the variable parameters, 0 when not variable
  };

  // The MINOS errors of a parameter: negative (a negative number) and
  // positive, each absent when MINOS has not found it (not run since the
  // last change, or a limit met first).
  struct MinosErrors {
    std::optional<double> negative, positive;
  };

  // The state of the minimisation.
  struct Status {
    double fmin = 0.0;    // the smallest function value found; NaN while there is none
    double edm = 0.0;     // the estimated vertical distance to the minimum; NaN while unknown
    double errdef = 1.0;  // UP, the function change of one error
    int npari = 0;        // variable parameters
    int nparx = 0;        // the highest defined parameter number
    int istat = 0;        // the error matrix: 0 none, 1 approximate, 2 forced positive-definite, 3 accurate
    std::string word;     // the status word of the tables ("CONVERGED", "FAILED", …)
    bool settled = false; // the last minimising command converged, nothing after it failed
    long calls = 0;       // calls of FCN in this data block
  };

  // Parameter k, 1 <= k <= 100 (an undefined one outside that range).
  virtual Parameter parameter(int k) const = 0;
  virtual MinosErrors minos_errors(int k) const = 0;
  // The external error matrix of the variable parameters in their internal
  // order, npari × npari row-major: UP·f_i·V_ij·f_j, V twice the inverse
  // Hessian in internal coordinates, f the derivatives of the external
  // values by the internal ones. Empty when there is no matrix.
  virtual std::vector<double> covariance() const = 0;
  virtual Status status() const = 0;
};

}  // namespace minuit
