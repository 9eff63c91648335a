// The dipole raising matrix T⁺ from the block (N, l) to the block (N, l + 1),
// in extended precision.
//
// Column k belongs to the lower basis state |N; n_k, l>, row r to the upper
// basis state |N; n'_r, l + 1>, both in the block basis order. T⁺ takes n to
// n ± 1 only, so column k has two non-zero elements at most:
//   a(n_k) = +sqrt((n_k + l + 2)·(1 − n_k/N))        in the row of n_k + 1,
//   b(n_k) = −sqrt((n_k − l)·(1 − (n_k − 1)/N))      in the row of n_k − 1.
// The row of n_k + 1 is k − 1 when N − l is even and k when it is odd; the
// row of n_k − 1 is the next one. We store just these two diagonals, so a
// block of dimension 10⁶ costs two vectors, not 10¹² zeros.
#pragma once

#include "linestrength/extended.hpp"

namespace u3 {

// T⁺ in band form. Column k (1-based) has a[k − 1] in row k − shift and
// b[k − 1] in row k − shift + 1; an element whose row falls outside
// 1 … dim_up is not part of the matrix and is held as 0.
struct TplusBand {
  int dim_up = 0;   // rows: dimension of the upper block (N, l + 1)
  int dim_low = 0;  // columns: dimension of the lower block (N, l)
  int shift = 0;    // 1 when N − l is even, 0 when it is odd
  ExtendedVector a, b;

  // Element (r, k) of the full dim_up × dim_low matrix, 0 off the band.
  long double operator()(int r, int k) const;
};

// make_tplus — creates T⁺ of shape dim_up × dim_low, all elements 0, with the
// allocation messages of allocate_extended.
TplusBand make_tplus(int dim_up, int dim_low);

// tpmatrix — fills the dipole raising matrix from the block (N, l) to (N, l + 1).
//   T        in/out: created by make_tplus with the dimensions of the upper
//                    and the lower block; every element is written.
//   dim_low  in: the dimension of the lower block (N, l).
//   N        in: the common N of both blocks.
//   l        in: the lower of the two l values.
// Each element is formed in extended precision from the exact integers n, l
// and N: the quotient n/N (or (n − 1)/N) first, then subtracted from 1,
// multiplied, and the square root taken. Prints nothing.
// The caller guarantees N >= 1, 0 <= l, l + 1 <= N and the shape of T (the
// headers checked by check_state_header and the selection rule give all of
// them); a call that breaks them is a programming error and throws
// std::invalid_argument.
void tpmatrix(TplusBand& T, int dim_low, int N, int l);

// tplus_times — v = T·x, with v_r = Σ_k T(r, k)·x_k summed over k = 1 … dim_low
// in ascending order from 0, in extended precision. x has dim_low elements;
// v is created with dim_up elements (allocate_extended).
ExtendedVector tplus_times(const TplusBand& T, const ExtendedVector& x);

}  // namespace u3
