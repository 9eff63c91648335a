// The largest-component search: the label of an eigenstate read off its
// components on the reference states of the case.
//
// The reference states are, in the linear case, the block basis |N; n, l>
// (label n), in the bent case the eigenbasis |N; w, l> of W² in descending
// order of w (label v = (N − w)/2).
#pragma once

#include "algebra/block.hpp"
#include "common/print_level.hpp"

namespace u3 {

// Label of reference state j (1-based) of the case.
inline int reference_label(bool bent, int N, int l, int j) { return bent ? j - 1 : basis_n(N, l, j); }

// Position (0-based) of a label of the label set among the reference states.
inline int label_slot(bool bent, int N, int l, int label) { return bent ? label : (basis_n(N, l, 1) - label) / 2; }

// maxcu3 — the largest-component search (Algorithm M) on one block.
//
//   bent    in   the case: the label of reference state j is j − 1 (bent)
//                or n_j = N − 2j + 2 − ((N − l) mod 2) (linear).
//   N, l    in   the block.
//   M       in   column i (1 … dim) holds eigenstate i on the reference states.
//   dim     in   the block dimension.
//   labels  out  labels[i − 1]: the label of the reference state with the
//                largest squared component of eigenstate i (the lowest j among
//                equal squares; −1 when no square is positive, e.g. NaN);
//                every eigenstate is labelled even after a failure.
//   fail    out  true when a largest square is below 0.5 (exactly 0.5
//                passes) or a label repeats that of an earlier eigenstate.
//   print   in   prints "SUBROUTINE MAXC" at print level 3.
void maxcu3(bool bent, int N, int l, MatrixView M, int dim, int* labels, bool& fail, Printout print);

// The fallback labelling: the largest squared component of all (eigenstate,
// reference state) pairs first, then the largest among the pairs whose
// eigenstate and reference state are both still free, and so on, so that
// labels is always a permutation of the label set. NaN components count as
// the smallest.
void label_by_largest_remaining(bool bent, int N, int l, MatrixView M, int dim, int* labels);

}  // namespace u3
