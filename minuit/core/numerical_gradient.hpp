// First derivatives of FCN in internal coordinates.
#pragma once

#include "minuit/core/objective.hpp"

namespace minuit {

// numerical_gradient: first derivatives by two-sided differences with an
// iterated step per parameter (the MIGRAD gradient).
//   f      in/out  the function; 2 calls per parameter and cycle
//   state  in/out  in: x, fval = F(x), grd, g2, gstep from before;
//                  out: grd, g2 (from the same differences) and gstep (the
//                  last step, its sign kept as the limit mark)
//   tuning in      strategy 0/1/2 allows 2/3/5 cycles and sets the tolerances
// Prints nothing. With a user gradient, see gradient_at.
void numerical_gradient(Objective& f, MinimumState& state, const Tuning& tuning);

// balance_gradient_steps: sets each gradient step to the one numerical_gradient
// aims for, where the round-off of F and the truncation error balance (from
// g2 and grd at fval), so that its first cycle takes that step at once.
// HESSE leaves smaller steps, shrunk for the accuracy of the gradient at
// the minimum, and numerical_gradient grows a step at most tenfold a cycle.
//   state   in/out  gstep set (its sign kept as the limit mark); fval, g2,
//                   grd used
void balance_gradient_steps(MinimumState& state, const Tuning& tuning);

// gradient_at: the gradient MIGRAD uses at state.x: the function's own
// derivatives (one IFLAG=2 call, converted to internal) when it has them,
// the numerical gradient otherwise. A function that left a derivative of
// the IFLAG=2 call undefined (at the preset) has none at this point: the
// numerical gradient is taken there, and its own again at the next point.
void gradient_at(Objective& f, MinimumState& state, const Tuning& tuning);

// refine_gradient: the finer first derivatives HESSE computes after the
// diagonal second derivatives, by differences with shrinking steps.
//   state   in/out  grd and gstep refined; x, fval, g2 used
//   cycles  in      at most this many step reductions per parameter
//   dgrd    out     (optional) an error estimate of each derivative
void refine_gradient(Objective& f, MinimumState& state, const Tuning& tuning, int cycles,
                     std::vector<double>* dgrd = nullptr);

}  // namespace minuit
