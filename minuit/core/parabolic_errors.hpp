// What the error matrix V = 2 H^-1 says about the external parameters.
#pragma once

#include <vector>

#include "minuit/core/limit_transform.hpp"
#include "minuit/core/minimum_state.hpp"

namespace minuit {

// update_errors: the parabolic errors state.werr from V, when there is a
// matrix (otherwise the guesses stay): sqrt(V_ii up) for a parameter without
// limits; for a limited one the mean of the external distances to
// theta +- sqrt(V_ii up).
void update_errors(MinimumState& state, const std::vector<Limits>& limits, double up);

// global_correlations: rho_i = sqrt(1 - 1/(V_ii (V^-1)_ii)), 0 where that
// product lies in [0, 1]; all 0 if V cannot be inverted.
std::vector<double> global_correlations(const SymMatrix& v);

// external_covariance: E_ij = f_i V_ij f_j up with f = d(external)/d(internal).
SymMatrix external_covariance(const MinimumState& state, const std::vector<Limits>& limits, double up);

}  // namespace minuit
