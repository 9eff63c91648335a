#include "linestrength/tpmatrix.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "algebra/block.hpp"

namespace u3 {

namespace {

// The two element formulas, in the order of operations that defines their
// bits: quotient, difference from 1, product, square root.
long double element_a(int N, int l, int n) {
  const long double q = static_cast<long double>(n) / static_cast<long double>(N);
  return std::sqrt((static_cast<long double>(n) + l + 2) * (1.0L - q));
}

long double element_b(int N, int l, int n) {
  const long double q = static_cast<long double>(n - 1) / static_cast<long double>(N);
  return -std::sqrt((static_cast<long double>(n) - l) * (1.0L - q));
}

}  // namespace

long double TplusBand::operator()(int r, int k) const {
  if (r < 1 || r > dim_up || k < 1 || k > dim_low) return 0.0L;
  if (r == k - shift) return a[k - 1];
  if (r == k - shift + 1) return b[k - 1];
  return 0.0L;
}

TplusBand make_tplus(int dim_up, int dim_low) {
  TplusBand T;
  T.dim_up = dim_up;
  T.dim_low = dim_low;
  T.a = allocate_extended(dim_low);
  T.b = allocate_extended(dim_low);
  return T;
}

void tpmatrix(TplusBand& T, int dim_low, int N, int l) {
  if (N < 1 || l < 0 || l + 1 > N || dim_low != block_dim(N, l) || T.dim_low != dim_low ||
      T.dim_up != block_dim(N, l + 1) || T.a.size() != static_cast<std::size_t>(dim_low) ||
      T.b.size() != static_cast<std::size_t>(dim_low))
    throw std::invalid_argument("tpmatrix: T of shape " + std::to_string(T.dim_up) + " x " +
                                std::to_string(T.dim_low) + " does not fit the blocks (" + std::to_string(N) +
                                ", " + std::to_string(l) + ") -> (" + std::to_string(N) + ", " +
                                std::to_string(l + 1) + ") with dim_low = " + std::to_string(dim_low));
  T.shift = (N - l) % 2 == 0 ? 1 : 0;
  for (int k = 1; k <= dim_low; ++k) {
    const int n = basis_n(N, l, k);
    const int row_a = k - T.shift, row_b = row_a + 1;
    // The rows outside the upper block are n_k + 1 > N (k = 1, N − l even)
    // and n_k − 1 < l (k = dim_low); they are no elements of T.
    T.a[k - 1] = row_a >= 1 ? element_a(N, l, n) : 0.0L;
    T.b[k - 1] = row_b <= T.dim_up ? element_b(N, l, n) : 0.0L;
  }
}

// Why the band gives the bits of the dense sum v_r = Σ_k T(r, k)·x_k:
// every term left out has T(r, k) = +0, so it is ±0 (x is finite), and
// adding ±0 to an accumulator s leaves s unchanged unless s = −0. An
// accumulator started at +0 is never −0 under round-to-nearest, since a sum
// is −0 only when both addends are −0 (an exact cancellation gives +0). So
// the dense sum and the band sum add the same non-zero terms in the same
// ascending order to the same value, and round identically. (Should the
// dense sum be seeded with its first term instead of 0, only the sign of an
// all-zero v_r could differ, which cannot change M or M².)
ExtendedVector tplus_times(const TplusBand& T, const ExtendedVector& x) {
  ExtendedVector v = allocate_extended(T.dim_up);
  for (int r = 1; r <= T.dim_up; ++r) {
    // Row r meets column r + shift − 1 through its b element and column
    // r + shift through its a element, in this ascending order.
    const int k_b = r + T.shift - 1, k_a = r + T.shift;
    long double sum = 0.0L;
    if (k_b >= 1 && k_b <= T.dim_low) sum += T.b[k_b - 1] * x[k_b - 1];
    if (k_a >= 1 && k_a <= T.dim_low) sum += T.a[k_a - 1] * x[k_a - 1];
    v[r - 1] = sum;
  }
  return v;
}

}  // namespace u3
