// The levels of a Hamiltonian of the fit, block by block, with their labels,
// their derivatives with respect to the fourteen coefficients and their
// uncertainties: what u3predict prints.
#pragma once

#include <array>
#include <climits>
#include <limits>
#include <iostream>
#include <map>
#include <optional>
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
  std::map<int, int> block_vmax;                          // vmax of the blocks named here instead
  double emax = std::numeric_limits<double>::infinity();  // and those above emax
  int threads = 1;  // blocks solved at once; the levels are the same whatever the number

  // What the fit saw: the highest fitted label of each block that had a
  // fitted level; absent when the coefficients come from no fit.
  std::optional<std::map<int, int>> highest_fitted;
  // The factor the fit's covariance was multiplied by (chi2/dof when
  // scaling was asked for and that exceeds 1, else 1), and that chi2/dof.
  bool scale_asked = false;
  double covariance_scale = 1.0;
  double chi2_per_dof = std::numeric_limits<double>::quiet_NaN();

  // The label cut of block l.
  int vmax_of(int l) const {
    const auto it = block_vmax.find(l);
    return it == block_vmax.end() ? vmax : it->second;
  }
  // Whether a level lies beyond what the fit saw: its block had no fitted
  // level, or its label exceeds the block's highest fitted one. Requires
  // highest_fitted.
  bool extrapolated(int l, int label) const {
    const auto it = highest_fitted->find(l);
    return it == highest_fitted->end() || label > it->second;
  }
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
// nothing. Prints nothing but the blocks' warnings (a state assignment that
// gave up scaling) on warnings; a block too large for the machine is a
// FatalError.
std::vector<PredictedLevel> predict_levels(const PredictionSetup& setup, const ParameterCovariance* cov,
                                           std::ostream& warnings = std::cerr);

// propagated_sigma — sqrt(Jᵀ C J) over the free coefficients of cov.
double propagated_sigma(const std::array<double, kHamparSlots>& J, const ParameterCovariance& cov);

}  // namespace u3
