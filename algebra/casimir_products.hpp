// The four-body operators of the general Hamiltonian: W⁴ = W²·W² and the
// mixed product ½(W²·W̄² + W̄²·W²), with W̄² the Casimir operator of the
// second SO(3) subalgebra (W²'s diagonal, off-diagonals of opposite sign).
//
// W² and W̄² are tridiagonal, so their products are pentadiagonal with closed
// forms (D_i, s_i the diagonal and off-diagonal magnitude of W², s_0 = s_dim = 0):
//   W⁴(i, i) = D_i² + s_(i−1)² + s_i²   W⁴(i, i+1) = −s_i(D_i + D_(i+1))   W⁴(i, i+2) = s_i·s_(i+1)
//   P(i, i)  = D_i² − s_(i−1)² − s_i²   P(i, i+1)  = 0                      P(i, i+2)  = −s_i·s_(i+1)
// We build them from these in O(dim) instead of dense dim³ products; the
// element functions below are the one place the formulas live, shared by the
// dense builders and by the band form of the Hamiltonian.
#pragma once

#include <ostream>

#include "algebra/block.hpp"
#include "common/print_level.hpp"

namespace u3 {

// so32casbuild — W⁴ = W²·W² of the block (N, l).
//
//   w2   in   block matrix holding W² of this same block (built by
//             so3casbuild). Only its diagonal and upper off-diagonal are read:
//             W² is symmetric tridiagonal, and W⁴ is formed as the square of
//             that tridiagonal matrix. Not changed.
//   w4   out  the dim × dim corner receives W⁴, symmetric pentadiagonal;
//             every element more than two places off the diagonal is 0.
//             Nothing outside the corner is touched.
//   N, l in   the block; the caller guarantees 0 <= l <= N and dim <= ld.
//
//   print in  the print level and stream of the trace lines.
//
// w2 and w4 share one leading dimension. Prints, at print level 3, the trace
// lines "SUBROUTINE SO32CASBUILD STARTS HERE" and "SUBROUTINE SO32CASBUILD
// ENDS HERE". Cost: O(dim) element formulas plus the zeroing of the corner
// off the band. Keeps no state.
void so32casbuild(MatrixView w2, MatrixView w4, int N, int l, Printout print);

// so3so3barbuild — W², W̄² and the mixed product P = ½(W²·W̄² + W̄²·W²) of
// the block (N, l).
//
//   w2     out  dim × dim corner: W², rebuilt here from the formulas of the
//               block basis (the same elements as so3casbuild, no trace).
//   w2bar  out  dim × dim corner: W̄², diagonal D_i, off-diagonals +s_i
//               (the fit passes its W⁴ work matrix here).
//   mixed  out  dim × dim corner: P, symmetric pentadiagonal with a first
//               off-diagonal of exact zeros.
//   N, l   in   the block; the caller guarantees 0 <= l <= N and dim <= ld.
//   print  in   the print level and stream of the trace lines and listings.
//
// All three share one leading dimension; nothing outside the corners is
// touched. Prints at print level 3 the trace lines "SUBROUTINE SO3SO3BARBUILD
// STARTS HERE" / "… ENDS HERE"; at print level 5, after the start line, the
// line "L = ", l, then two listings in the layout 1X, 10(F12.5), each framed
// by empty lines: "operator matrix (1)", the non-symmetric half product
// ½·W²·W̄² row by row, and "operator matrix", P column by column.
// Cost: O(dim) element formulas plus the zeroing off the band. Keeps no state.
void so3so3barbuild(MatrixView w2, MatrixView w2bar, MatrixView mixed, int N, int l, Printout print);

// ---------------------------------------------------------------------------
// Element formulas of the pentadiagonal products, in terms of a symmetric
// tridiagonal W² with diagonal a_i and off-diagonal b_i = W²(i, i+1) = −s_i
// (b_0 = b_dim = 0). Signs are carried by b, so the same expressions serve
// the square of a W² matrix read from storage and the closed forms.

struct BandElements {
  double diag = 0;    // (k, k)
  double upper = 0;   // (k, k+1) = (k+1, k)
  double second = 0;  // (k, k+2) = (k+2, k)
};

// Walks the diagonal and off-diagonal of W² of a block from index 1 to dim,
// holding the values an element of a pentadiagonal product needs at index k:
// a(k), a(k+1), b(k−1), b(k), b(k+1), with b = 0 outside 1 … dim − 1 and
// a(dim + 1) = 0.
class W2Window {
 public:
  W2Window(int N, int l);
  int dim() const { return dim_; }
  int k() const { return k_; }
  int n() const { return basis_n(N_, l_, k_); }
  double a() const { return a_; }
  double a_next() const { return a_next_; }
  double b_prev() const { return b_prev_; }
  double b() const { return b_; }
  double b_next() const { return b_next_; }
  void advance();  // k → k + 1

 private:
  double diag_at(int i) const;
  double off_at(int i) const;
  int N_, l_, dim_, k_ = 1;
  double a_, a_next_, b_prev_ = 0, b_, b_next_;
};

// W⁴ = W²·W² at (k, k), (k, k+1), (k, k+2).
inline BandElements w4_elements(double a, double a_next, double b_prev, double b, double b_next) {
  return {a * a + b_prev * b_prev + b * b, b * (a + a_next), b * b_next};
}
inline BandElements w4_elements(const W2Window& w) {
  return w4_elements(w.a(), w.a_next(), w.b_prev(), w.b(), w.b_next());
}

// P = ½(W²·W̄² + W̄²·W²) at (k, k), (k, k+1) (exactly 0), (k, k+2).
inline BandElements mixed_elements(double a, double b_prev, double b, double b_next) {
  return {a * a - b_prev * b_prev - b * b, 0.0, -(b * b_next)};
}
inline BandElements mixed_elements(const W2Window& w) {
  return mixed_elements(w.a(), w.b_prev(), w.b(), w.b_next());
}

// Writes a symmetric pentadiagonal matrix into the dim × dim corner of m:
// elements(k) is called for k = 1 … dim in order and gives row k's band
// (upper ignored at k = dim, second at k >= dim − 1). The band goes to both
// triangles; every other element of the corner is set to 0 and nothing else
// is written, so each element of the corner is written exactly once.
template <class Elements>
void fill_pentadiagonal(MatrixView m, int dim, Elements&& elements) {
  for (int k = 1; k <= dim; ++k) {
    double* col = m.column(k);
    for (int i = 1; i <= k - 3; ++i) col[i - 1] = 0.0;
    for (int i = k + 3; i <= dim; ++i) col[i - 1] = 0.0;
    const BandElements e = elements(k);
    m(k, k) = e.diag;
    if (k + 1 <= dim) m(k, k + 1) = m(k + 1, k) = e.upper;
    if (k + 2 <= dim) m(k, k + 2) = m(k + 2, k) = e.second;
  }
}

// The listing of a symmetric block matrix at print level 5 on out: an empty
// line, the free-form title line, column k = 1 … dim in the layout 1X,
// 10(F12.5) (a column of a symmetric matrix is its row), an empty line.
// Prints regardless of the print level; the caller tests it.
void list_block_matrix(std::ostream& out, const char* title, MatrixView m, int dim);

}  // namespace u3
