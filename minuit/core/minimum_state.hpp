// The state of a minimisation, handed by value from one algorithm to the
// next: the variable parameters in internal coordinates with their
// derivative information, the function value, the error matrix and the EDM.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "minuit/core/precision.hpp"
#include "minuit/core/symmetric_matrix.hpp"

namespace minuit {

// How much the error matrix can be trusted (printed as the matrix status).
enum class MatrixStatus { None = 0, Approximate = 1, ForcedPosDef = 2, Accurate = 3 };

// Everything kept per variable parameter, also what FIX saves and RELEASE
// brings back.
struct InternalParameter {
  double x = 0;      // internal value
  double grd = 0;    // first derivative of FCN
  double g2 = 0;     // second derivative of FCN
  double gstep = 0;  // step of the numerical derivative; negative marks a limited parameter
  double dirin = 0;  // last step taken (the step size of the tables)
  double werr = 0;   // external error: the starting guess, later the parabolic error
};

// What the last algorithm or command made of the minimum: the status word
// of the tables, printed as status_word gives it.
enum class StatusWord {
  Initialize, Undefined, Reset, NewValues, NewLimits, NoChange, Initiate, Progress, Improvement, Converged, Failed,
  CallLimit, NotPosDef, Ok, Unchanged, Successful, Failure, Problems, NewMinimum, Improved, Incomplete,
};

// The word as printed, at most 10 characters ("IMPROVEMNT", "NEW MINIMU").
std::string_view status_word(StatusWord status);

struct MinimumState {
  std::vector<double> x, grd, g2, gstep, dirin, werr;  // one entry per variable parameter
  double fval = kUndefined;                             // FCN at x, kUndefined if not known
  SymMatrix v;                                          // V = 2 H^-1, H the internal Hessian
  MatrixStatus matrix = MatrixStatus::None;
  double dcovar = 1.0;   // uncertainty of V, 0 (exact) … 1 (a guess)
  double edm = kBigEdm;  // estimated vertical distance to the minimum
  StatusWord status = StatusWord::Initialize;

  std::size_t npar() const { return x.size(); }
  InternalParameter parameter(std::size_t i) const {
    return {x[i], grd[i], g2[i], gstep[i], dirin[i], werr[i]};
  }
  void insert(std::size_t i, const InternalParameter& p);
  void erase(std::size_t i);
  // No matrix, unknown EDM (what a change of the parameter list leaves).
  void forget_matrix();
};

}  // namespace minuit
