// The general fourteen-parameter Hamiltonian of the fit and the operator
// matrices it is made of.
//
//   H = P11·n̂ + P21·n̂² + P22·l̂² + P23·W² + P31·n̂³ + P32·n̂·l̂² + P33·(n̂W² + W²n̂)
//     + P41·n̂⁴ + P42·n̂²·l̂² + P43·l̂⁴ + P44·l̂²·W² + P45·(n̂²W² + W²n̂²)
//     + P46·W⁴ + P47·½(W²W̄² + W̄²W²)
//
// symmetric and pentadiagonal in the block basis (tridiagonal when P46 = P47 = 0).
#pragma once

#include <array>

#include "algebra/block.hpp"
#include "algebra/casimir_products.hpp"

namespace u3 {

// `hampar`: the coefficients of the general Hamiltonian, a value handed to
// the builders. Slot k (1 … 14) is hampar[k - 1] and holds, in order, P11,
// P21, P22, P23, P31, P32, P33, P41, P42, P43, P44, P45, P46, P47.
inline constexpr int kHamparSlots = 14;
using Hampar = std::array<double, kHamparSlots>;
// The names of the slots, as every input and output of the programs writes
// them: kHamparNames[k - 1] names slot k.
inline constexpr std::array<const char*, kHamparSlots> kHamparNames = {
    "P11", "P21", "P22", "P23", "P31", "P32", "P33", "P41", "P42", "P43", "P44", "P45", "P46", "P47"};

// so32casbuild and so3so3barbuild: see algebra/casimir_products.hpp.

// hbldu3gen — the general Hamiltonian of the block (N, l).
//
//   hampar      in   the fourteen coefficients.
//   N, l        in   the block; the caller guarantees 0 <= l <= N and dim <= ld.
//   H           out  the dim × dim corner receives H: its diagonal and first
//                    two off-diagonals (both triangles), every other element
//                    of the corner 0.
//   w2mat       out  work matrix: holds W² of the block after the call.
//   w4mat       out  work matrix: W⁴ when P46 != 0, else W̄² when P47 != 0,
//                    else left as it was.
//   w2w2barmat  out  work matrix: the mixed product P when P47 != 0, else
//                    left as it was.
//   print       in   the print level and stream of the trace lines and
//                    listings.
// All four share one leading dimension; nothing outside the corners is
// touched.
//
// Returns the band width of the H it wrote: the number of the farthest
// off-diagonal above the diagonal that holds an element other than 0 (0, 1
// or 2; a NaN counts as other than 0), what an eigensolver needs to choose
// its route without scanning the matrix.
//
// The terms go in this order: P23·W² (always, even when P23 = 0); then, each
// only when its coefficient does not compare equal to 0.0 (a NaN counts as
// non-zero and its term is built), P33, P44, P45, P47 (calling
// so3so3barbuild) and P46 (calling so32casbuild); last the diagonal terms
// P11·n, P21·n², P22·l², P31·n³, P32·n·l², P41·n⁴, P42·n²·l², P43·l⁴.
// Non-finite coefficients propagate into H unchanged; nothing is validated.
//
// Prints, at print level 3, "HAMILTONIAN BUILDING SUBROUTINE STARTS HERE",
// then the lines of so3casbuild, so3so3barbuild and so32casbuild (those it
// calls), and last "HAMILTONIAN BUILDING SUBROUTINE ENDS HERE"; at print level
// 5, before the end line, the listing of H ("Hamiltonian matrix", column by
// column in the layout 1X, 10(F12.5), framed by empty lines).
//
// Cost: O(dim) element formulas plus the dense writes of the corners (H, W²,
// and W̄²/W⁴/P when their terms are built); no products, no allocation.
int hbldu3gen(const Hampar& hampar, int N, int l, MatrixView H, MatrixView w2mat, MatrixView w4mat,
              MatrixView w2w2barmat, Printout print);

// hbldu3gen_band — the same Hamiltonian as hbldu3gen, as its band, without
// touching any dense matrix: for the band and tridiagonal eigensolvers.
//
//   hampar  in   the fourteen coefficients.
//   N, l  in   the block, 0 <= l <= N.
//   d     out  d[k-1] = H(k, k), k = 1 … dim.
//   e1    out  e1[k-1] = H(k, k+1), k = 1 … dim − 1 (not touched when dim = 1).
//   e2    out  e2[k-1] = H(k, k+2), k = 1 … dim − 2 (not touched when dim <= 2;
//              all 0 when P46 and P47 compare equal to 0).
//
// Returns the band width, as hbldu3gen does. The values are those
// hbldu3gen leaves in H, bit for bit: both are computed by the same element
// code. Prints nothing (the trace lines and listing of hbldu3gen are the
// caller's to print if it wants them). Cost O(dim).
int hbldu3gen_band(const Hampar& hampar, int N, int l, double* d, double* e1, double* e2);

}  // namespace u3
