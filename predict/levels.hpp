// The levels of a Hamiltonian of the fit, block by block, with their labels,
// their derivatives with respect to the fourteen coefficients and their
// uncertainties: what u3predict prints.
#pragma once

#include <array>
#include <climits>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "algebra/hamiltonian.hpp"

namespace u3 {

// What to predict: the fit's case, N, blocks and reference, the
// coefficients, and the cuts of the listing.
struct PredictionSetup {
  bool bent = true;
  int N = 0;
  int lmax = 0;        // blocks l = 0 … lmax (K in the bent case)
  bool eminl = false;  // each block from its own lowest state, as the fit's eminl
  Hampar hampar{};
  int vmax = INT_MAX;                                     // levels whose label exceeds vmax are left out
  double emax = std::numeric_limits<double>::infinity();  // and those above emax
};

// The covariance of the free coefficients, indexed as the fourteen.
struct ParameterCovariance {
  std::vector<int> free;       // the indices (0 … 13) of the free coefficients
  std::vector<double> matrix;  // free.size()² elements, row-major
};

struct PredictedLevel {
  int l = 0, label = 0;
  double energy = 0.0;  // from the reference state, as the fit measures it
  // ∂energy/∂P_k by the Hellmann–Feynman theorem: <ψ|∂H/∂P_k|ψ> minus the
  // same of the reference state.
  std::array<double, kHamparSlots> derivative{};
  double sigma = std::numeric_limits<double>::quiet_NaN();  // 1σ; NaN without a covariance
  std::vector<double> state;  // the eigenvector, block basis order
};

// predict_levels — the levels of every block l = 0 … lmax within the cuts.
//
//   setup  in  the Hamiltonian and the cuts; 1 <= N, 0 <= lmax <= N.
//   cov    in  the covariance of the free coefficients, or null.
// Returns the levels block by block, each block in ascending energy. Every
// block is built, solved and labelled by the fit's own block solution
// (solve_block), and its energies are measured from the E_MIN state as the
// fit measures them (e_min_state): the energies are bit for bit the fit's
// calculated levels at the same coefficients. The reference is taken before
// the cuts apply, so a cut never moves it. σ² = Jᵀ C J over the free
// coefficients, J the derivatives; a coefficient not in cov contributes
// nothing. Prints nothing; a block too large for the machine is a FatalError.
std::vector<PredictedLevel> predict_levels(const PredictionSetup& setup, const ParameterCovariance* cov);

// propagated_sigma — sqrt(Jᵀ C J) over the free coefficients of cov.
double propagated_sigma(const std::array<double, kHamparSlots>& J, const ParameterCovariance& cov);

}  // namespace u3
