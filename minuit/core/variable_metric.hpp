// The update of the variable-metric matrix V = 2 H^-1 after a step.
#pragma once

#include <vector>

#include "minuit/core/symmetric_matrix.hpp"

namespace minuit {

// update_metric: Davidon-Fletcher-Powell update of V with Fletcher's switch
// to the BFGS form.
//   v      in/out  V before and after the step
//   delta  in      the step taken, x_new - x_old
//   gamma  in      the change of the gradient, g_new - g_old
// With u = V gamma / 2, c = gamma.u, d = delta.gamma:
//   V += 2 (delta delta'/d - u u'/c), and when d > c also V += 2 c nu nu',
//   nu = delta/d - u/c.
// Returns the new uncertainty estimate dcovar = (dcovar + sum|DFP increment|
// / sum|V after it|) / 2. The caller has checked c > 0; d = 0 leaves V as it is.
double update_metric(SymMatrix& v, const std::vector<double>& delta, const std::vector<double>& gamma,
                     double dcovar);

}  // namespace minuit
