// The global records of the model spectrum programs u3levels, u3states and
// u3tridiag, in one place.
//
// `hampar` here is the model programs' own record of two coefficients; the
// fit keeps a record of the same name with fifteen slots (algebra/), hence
// the namespace u3::model. The print level `graf` is common's (print_level.hpp);
// the model programs set it to 0 before anything is built.
#pragma once

#include <array>

namespace u3::model {

// `hampar`: the coefficients of the model Hamiltonian
//   H = hampar[0]·n̂ + hampar[1]·(N(N + 1) − W²).
// Slot 1 (hampar[0]) is the coefficient of n̂, slot 2 (hampar[1]) that of
// N(N + 1) − W². Set by set_hampar before a block is built; the builders
// (hbldu3mod, model_tridiagonal, hamu3trid) only read it.
extern std::array<double, 2> hampar;

// Sets `hampar` from the energy scale eps and the mixing parameter xi of the
// block with N quanta: hampar[0] = (1 − xi)·eps, hampar[1] = xi·eps/(N − 1),
// the divisor N − 1 formed as an integer and converted to double. xi = 0 is
// the U(2) limit (pure n̂), xi = 1 the SO(3) limit. The caller refuses N = 1
// (admit_block), where the divisor is zero.
void set_hampar(int N, double eps, double xi);

}  // namespace u3::model
