#pragma once

#include "algebra/block.hpp"
#include "common/print_level.hpp"

namespace u3 {

// so3casbuild — the SO(3) Casimir operator W² in the block (N, l).
//
//   w2   out  block matrix (leading dimension w2.ld() >= dim): its dim × dim
//             corner receives W², symmetric tridiagonal, in the block basis:
//             diagonal D_i, off-diagonals (i, i+1) and (i+1, i) equal to −s_i
//             (w2_diagonal, w2_offdiag_magnitude). Nothing outside the corner
//             is touched.
//   N, l in   the block; the caller guarantees 0 <= l <= N and dim <= ld.
//
//   print in   the print level and stream of the trace lines.
//
// Prints, at print level 3, the trace lines "SUBROUTINE SO3CASBUILD STARTS
// HERE" and "SUBROUTINE SO3CASBUILD ENDS HERE". Keeps no state.
void so3casbuild(MatrixView w2, int N, int l, Printout print);

// The same matrix as a diagonal d(1 … dim) and an upper off-diagonal
// e(1 … dim − 1) (e_i = −s_i), for the tridiagonal solvers. No trace.
void so3cas_tridiagonal(int N, int l, double* d, double* e);

}  // namespace u3
