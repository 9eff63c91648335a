// The tridiagonal builder of u3tridiag.
#pragma once

#include "model/hampar.hpp"

namespace u3::model {

// hamu3trid — the model Hamiltonian of the block (N, l) as a diagonal and an
// off-diagonal, for the symmetric tridiagonal solvers.
//
//   hampar  in   the two coefficients.
//   N, l  in   the block; the caller guarantees 0 <= l <= N.
//   d     out  d[k − 1] = hampar[0]·n_k + hampar[1]·(N(N + 1) − D_k),
//              k = 1 … dim: the diagonal of hbldu3mod, bit for bit.
//   e     out  dim elements: e[k − 1] = −hampar[1]·s_k couples basis states k
//              and k + 1 (k = 1 … dim − 1), e[dim − 1] = 0. The sign is the
//              opposite of hbldu3mod's off-diagonal; a diagonal similarity of
//              ±1 relates the two, so the eigenvalues are the same (and the
//              bisection of dstevx, which works on e², sees the same numbers).
// Prints nothing; the caller sizes d and e (dim each).
void hamu3trid(const Hampar& hampar, int N, int l, double* d, double* e);

}  // namespace u3::model
