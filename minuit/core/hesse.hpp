// HESSE: the full matrix of second derivatives by finite differences and the
// error matrix from its inverse.
#pragma once

#include "minuit/core/objective.hpp"

namespace minuit {

// hesse: second derivatives of F at state.x and V = 2 H^-1.
//   f       in/out  the function; F is evaluated once more at x, then about
//                   2 calls per parameter and cycle for the diagonal, the
//                   gradient refinement (strategy >= 1) and one call per pair
//   state   in/out  in: x, fval (must be defined), g2, gstep, werr;
//                   out: fval (re-evaluated), g2, grd, gstep, dirin (final
//                   diagonal steps), v, matrix (Accurate, ForcedPosDef, or
//                   Approximate after a failure), dcovar, edm = g'H^-1 g,
//                   status Ok, NotPosDef or Failed
//   tuning  in      strategy 0/1/2: 3/5/7 cycles for each diagonal element,
//                   whose step is refined towards the numerical gradient's
//                   optimal step sqrt(8 epsma2 (|F| + up) / G2); a cycle that
//                   shrinks the step by the full factor 10 is not counted (at
//                   most 10 such), and a settled G2 ends the refinement only
//                   at a step no larger than that aim
//   report  out     start, success and failure notes; warnings about zero
//                   second derivatives, forced positive-definiteness
// With the function's own derivatives (and fval defined) the matrix comes
// from central differences of them instead: one call for the gradient at x
// and 2 per parameter at x +- d e_i, d a twentieth of the parameter's error
// (taken again where the column shows that too large); a parameter whose
// second derivative stays in the derivatives' round-off at ten times the
// step warns of a zero second derivative and fails as above, its g2 zero.
// Where the function gives no derivatives at one of the points, the
// function-value route follows.
// Returns false if HESSE failed: then V is the diagonal 2/g2 (g2 <= 0 taken
// as 1), matrix Approximate and dcovar 1.
bool hesse(Objective& f, MinimumState& state, const Tuning& tuning, Report& report);

// The diagonal matrix V = 2/g2 that stands in when no better is known.
SymMatrix diagonal_from_g2(const std::vector<double>& g2);

}  // namespace minuit
