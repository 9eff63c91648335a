// The coefficients of the model Hamiltonian of u3levels, u3states and
// u3tridiag.
//
// `hampar` here is the model programs' own pair of coefficients; the fit's
// fourteen are algebra's (algebra/hamiltonian.hpp), hence the namespace
// u3::model.
#pragma once

#include <array>

#include "algebra/hamiltonian.hpp"

namespace u3::model {

// `hampar`: the coefficients of the model Hamiltonian
//   H = hampar[0]·n̂ + hampar[1]·(N(N + 1) − W²),
// a value handed to the builders (hbldu3mod, model_tridiagonal, hamu3trid).
// Slot 1 (hampar[0]) is the coefficient of n̂, slot 2 (hampar[1]) that of
// N(N + 1) − W².
using Hampar = std::array<double, 2>;

// The coefficients from the energy scale eps and the mixing parameter xi of
// the block with N quanta: hampar[0] = (1 − xi)·eps, hampar[1] =
// xi·eps/(N − 1), the divisor N − 1 formed as an integer and converted to
// double. xi = 0 is the U(2) limit (pure n̂), xi = 1 the SO(3) limit. The
// caller refuses N = 1 (admit_block), where the divisor is zero.
Hampar make_hampar(int N, double eps, double xi);

// The model Hamiltonian as coefficients of the general one: P11 = hampar[0],
// P23 = −hampar[1], every other slot 0. The constant hampar[1]·N(N + 1) is
// left out: it shifts every level of every block alike, and the energies
// the general Hamiltonian's users report are measured from a reference
// level.
u3::Hampar general_hampar(const Hampar& hampar);

}  // namespace u3::model
