// Start values from the model: the two-parameter Hamiltonian H(eps, xi)
// fitted to the levels, every local minimum of its chi-square in xi.
#pragma once

#include <vector>

#include "algebra/hamiltonian.hpp"
#include "start/fit_problem.hpp"

namespace u3::start {

// The fourteen coefficients of the model with energy scale eps and mixing
// xi at N: P11 and P23 from model::make_hampar (its n̂ coefficient, and
// minus its N(N + 1) − W² coefficient: the constant it adds cancels in
// energies measured from a reference state), every other coefficient 0.
Hampar model_coefficients(int N, double eps, double xi);

struct ModelMinimum {
  double epsilon = 0.0, xi = 0.0, chi2 = 0.0;
  Hampar hampar{};  // model_coefficients(N, epsilon, xi)
};

// How finely the model search looks at chi2(xi) before it refines.
inline constexpr int kModelGridIntervals = 200;
// How far inside [0, 1] the end at the other case's limit is sampled: xi = 0
// (pure n̂) carries no bent labels, xi = 1 (pure W²) no linear ones.
inline constexpr double kOtherLimitOffset = 1e-6;

// model_minima — every local minimum of the model's chi-square over xi in
// [0, 1], best first.
//   evaluator  in/out  the fitted levels and their evaluation.
//   N          in      the problem's N.
// For fixed xi the calculated energies are eps times those at eps = 1 (the
// eigenvectors, and so the labels and the reference state, do not change
// with the scale), so the best eps is the weighted linear least-squares
// quotient sum(w E_exp e) / sum(w e²), w = 1/σ², and chi2(xi) follows in
// closed form. chi2(xi) is sampled at kModelGridIntervals + 1 points
// (the end at the other case's limit kOtherLimitOffset inside); each
// sample not above its neighbours (an end point not above its one
// neighbour) brackets a minimum, refined by Brent's method (GSL) within
// the neighbouring samples. Minima closer than 1e-6 in xi are one. The
// chi2 reported is the evaluation's own at (epsilon, xi). GSL's routines
// report through their return codes here: its handler that aborts on an
// error is turned off (gsl_set_error_handler_off).
std::vector<ModelMinimum> model_minima(Evaluator& evaluator, int N);

}  // namespace u3::start
