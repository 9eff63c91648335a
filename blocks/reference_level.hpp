// The level a run's energies and their derivatives are measured from.
#pragma once

#include <cstddef>

#include "blocks/operator_bands.hpp"

namespace u3 {

// The E_MIN state in force (e_min_state, block_solution.hpp): its energy and
// its ∂E/∂P, replaced by each block that sets a reference and kept by the
// blocks after it. The fit's energies, the fit's derivatives and
// u3predict's levels are all measured from it here.
struct ReferenceLevel {
  double energy = 0.0;
  CoefficientGradient derivative{};

  // An eigenvalue measured from the reference.
  double above(double eigenvalue) const { return eigenvalue - energy; }
  // A state's ∂E/∂P measured from the reference's.
  CoefficientGradient above(const CoefficientGradient& own) const {
    CoefficientGradient d;
    for (std::size_t k = 0; k < d.size(); ++k) d[k] = own[k] - derivative[k];
    return d;
  }
};

}  // namespace u3
