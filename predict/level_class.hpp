// Whether a Hamiltonian's levels are ordered as a molecule's are: the two
// kinds of minimum a fit of l = 0 levels alone cannot tell apart.
#pragma once

#include <string_view>

#include "algebra/hamiltonian.hpp"

namespace u3 {

enum class LevelClass { physical, unphysical };

// level_class — physical when the lowest level of block l = 1 lies above the
// reference level (the E_MIN state of block 0, the ground state), else
// unphysical.
//   bent    in  the case.
//   N       in  the block's N, at least 1.
//   hampar  in  the coefficients.
// Both blocks are solved and labelled as the fit does (predict_levels), and
// the reference is block 0's whatever the fit's eminl, since the question
// is where the l = 1 levels lie against the ground state. Prints nothing.
LevelClass level_class(bool bent, int N, const Hampar& hampar);

// "physical" or "unphysical".
std::string_view level_class_name(LevelClass c);

}  // namespace u3
