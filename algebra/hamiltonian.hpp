// The general fourteen-parameter Hamiltonian of the fit and the operator
// matrices it is made of. (Declarations fixed by the lead; the builder's
// owner completes the headers and the implementation.)
#pragma once

#include <array>

#include "algebra/block.hpp"

namespace u3 {

// `hampar`: the coefficients of the general Hamiltonian. Slot k (1 … 14) is
// hampar[k - 1] and holds, in order, P11, P21, P22, P23, P31, P32, P33, P41,
// P42, P43, P44, P45, P46, P47; slot 15 is never given a value (the state
// assignment saves and restores all 15).
inline constexpr int kHamparSlots = 15;
extern std::array<double, kHamparSlots> hampar;

// so32casbuild — W⁴ = W²·W² of the block (N, l) from its W² matrix.
void so32casbuild(MatrixView w2, MatrixView w4, int N, int l);

// so3so3barbuild — W², W̄² and the mixed product ½(W²·W̄² + W̄²·W²) of the block.
void so3so3barbuild(MatrixView w2, MatrixView w2bar, MatrixView mixed, int N, int l);

// hbldu3gen — the general Hamiltonian of the block (N, l) from `hampar`
// into the dim × dim corner of H; w2mat, w4mat, w2w2barmat are work matrices
// (after the call w2mat holds W² of the block). All four share one leading
// dimension >= dim.
void hbldu3gen(int N, int l, MatrixView H, MatrixView w2mat, MatrixView w4mat, MatrixView w2w2barmat);

}  // namespace u3
