// The block (N, l) of the U(3) chain and its basis order, written once for
// the whole system.
//
// A block holds the states |N; n, l> with n of the parity of l between l and
// N, numbered i = 1 … dim from the largest n down:
//   n_max = N − ((N − l) mod 2),  n_i = n_max − 2(i − 1),  dim = ⌊(N − l)/2⌋ + 1.
// Every matrix, eigenvector, component list and label list uses this order.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace u3 {

// Dimension of the block (N, l): (N − l − ((N − l) mod 2))/2 + 1, in the
// integer arithmetic of truncating division. At least 1 for 0 <= l <= N;
// callers validate the block before building anything from it.
constexpr int block_dim(int N, int l) { return (N - l - ((N - l) % 2)) / 2 + 1; }

// Label n of basis state i (1-based) of the block (N, l).
constexpr int basis_n(int N, int l, int i) { return N - ((N - l) % 2) - 2 * (i - 1); }

// True when 0 <= l <= N, the blocks the algebra is defined on.
constexpr bool block_is_valid(int N, int l) { return l >= 0 && l <= N; }

// Diagonal element D of W² on the basis state of label n:
// (N − n)(n + 2) + (N − n + 1)·n + l², formed in double so that no integer
// product can overflow.
inline double w2_diagonal(int N, int l, int n) {
  const double dN = N, dn = n, dl = l;
  return (dN - dn) * (dn + 2.0) + (dN - dn + 1.0) * dn + dl * dl;
}

// Magnitude s of the W² element between the states n and n − 2, where n is
// the larger label of the pair: sqrt((N − n + 2)(N − n + 1)(n + l)(n − l)).
// The element itself is −s.
inline double w2_offdiag_magnitude(int N, int l, int n) {
  const double dN = N, dn = n, dl = l;
  return std::sqrt((dN - dn + 2.0) * (dN - dn + 1.0) * (dn + dl) * (dn - dl));
}

// A column-major block matrix with leading dimension ld, indexed from 1 as
// the routines of the algebra are written. It does not own its storage.
class MatrixView {
 public:
  MatrixView(double* data, int ld) : data_(data), ld_(ld) {}
  double& operator()(int i, int j) const {
    return data_[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ld_)];
  }
  double* data() const { return data_; }
  int ld() const { return ld_; }
  // Column j (1-based) as a pointer to its first element.
  double* column(int j) const { return data_ + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ld_); }

 private:
  double* data_;
  int ld_;
};

// Sets the dim × dim corner of a block matrix to zero.
inline void zero_corner(MatrixView m, int dim) {
  for (int j = 1; j <= dim; ++j) std::fill_n(m.column(j), dim, 0.0);
}

}  // namespace u3
