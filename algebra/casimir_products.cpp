/*
 * Builds the pentadiagonal products of a block from the band of W². W2Window computes that band
 * from the closed forms of the block basis. fill_from_w2 moves the window on once per row, and the
 * element functions of the header turn each window position into that row's band. so32casbuild
 * instead reads the band from a W² already stored in a matrix, and both print-level-5 listings
 * share one Fortran layout.
 */
#include "algebra/casimir_products.hpp"

#include <algorithm>
#include <vector>

#include "common/fortran_format.hpp"

namespace u3 {

// The window starts at k = 1 with b_prev_ = 0 from its initializer. When dim = 1 (N = l), a_next_,
// b_ and b_next_ all come out 0, because indices 1 and 2 fall outside the ranges that diag_at and
// off_at accept.
W2Window::W2Window(int N, int l) : N_(N), l_(l), dim_(block_dim(N, l)) {
  a_ = diag_at(1);
  a_next_ = diag_at(2);
  b_ = off_at(1);
  b_next_ = off_at(2);
}

double W2Window::diag_at(int i) const { return i <= dim_ ? w2_diagonal(N_, l_, basis_n(N_, l_, i)) : 0.0; }

double W2Window::off_at(int i) const {
  return i >= 1 && i < dim_ ? -w2_offdiag_magnitude(N_, l_, basis_n(N_, l_, i)) : 0.0;
}

// Each step shifts the held values one index along and computes only the two new ones, a(k+1) and
// b(k+1), so each row costs two element formulas.
void W2Window::advance() {
  ++k_;
  a_ = a_next_;
  a_next_ = diag_at(k_ + 1);
  b_prev_ = b_;
  b_ = b_next_;
  b_next_ = off_at(k_ + 1);
}

namespace {

const FortranLayout& listing_layout() {
  static const FortranLayout layout("1X, 10(F12.5)");
  return layout;
}

void write_values(std::ostream& out, const std::vector<double>& values) {
  std::vector<FortranItem> items(values.begin(), values.end());
  listing_layout().write(out, items);
}

// Row k of the half product ½·W²·W̄², which is not symmetric: its first
// off-diagonal is b_k(a_(k+1) − a_k)/2 above the diagonal and
// b_(k−1)(a_(k−1) − a_k)/2 below it, with a, b the band of W².
void half_product_row(int N, int l, int k, std::vector<double>& row) {
  // row must have dim entries: row[k−3] … row[k+1] are the columns k−2 … k+2, and each is written
  // only when its column lies in 1 … dim.
  const int dim = block_dim(N, l);
  auto a = [&](int i) { return i >= 1 && i <= dim ? w2_diagonal(N, l, basis_n(N, l, i)) : 0.0; };
  auto b = [&](int i) { return i >= 1 && i < dim ? -w2_offdiag_magnitude(N, l, basis_n(N, l, i)) : 0.0; };
  auto mixed = [&](int i) { return mixed_elements(a(i), b(i - 1), b(i), b(i + 1)); };
  std::fill(row.begin(), row.end(), 0.0);
  row[k - 1] = 0.5 * mixed(k).diag;
  if (k + 1 <= dim) row[k] = 0.5 * b(k) * (a(k + 1) - a(k));
  if (k + 2 <= dim) row[k + 1] = 0.5 * mixed(k).second;
  if (k - 1 >= 1) row[k - 2] = 0.5 * b(k - 1) * (a(k - 1) - a(k));
  if (k - 2 >= 1) row[k - 3] = 0.5 * mixed(k - 2).second;
}

// Fills the corner of m from the band that elements(window) gives at each k.
template <class Elements>
void fill_from_w2(MatrixView m, int N, int l, Elements&& elements) {
  W2Window w(N, l);
  fill_pentadiagonal(m, w.dim(), [&](int k) {
    // Advancing before every row but the first keeps the window at k. This holds only because
    // fill_pentadiagonal asks for rows 1 … dim in increasing order, once each.
    if (k > 1) w.advance();
    return elements(w);
  });
}

}  // namespace

void list_block_matrix(std::ostream& out, const char* title, MatrixView m, int dim) {
  write_free(out);
  write_free(out, title);
  std::vector<double> column(dim);
  for (int k = 1; k <= dim; ++k) {
    std::copy_n(m.column(k), dim, column.begin());
    write_values(out, column);
  }
  write_free(out);
}

void so32casbuild(MatrixView w2, MatrixView w4, int N, int l, Printout print) {
  print.trace(3, "SUBROUTINE SO32CASBUILD STARTS HERE");
  const int dim = block_dim(N, l);
  // The band of the given W²: a on the diagonal, b above it (0 off the ends).
  auto a = [&](int i) { return i <= dim ? w2(i, i) : 0.0; };
  auto b = [&](int i) { return i >= 1 && i < dim ? w2(i, i + 1) : 0.0; };
  // a(dim+1), b(0) and b(dim) all read as 0, so the first and last rows need no special case.
  fill_pentadiagonal(w4, dim, [&](int k) { return w4_elements(a(k), a(k + 1), b(k - 1), b(k), b(k + 1)); });
  print.trace(3, "SUBROUTINE SO32CASBUILD ENDS HERE");
}

void so3so3barbuild(MatrixView w2, MatrixView w2bar, MatrixView mixed, int N, int l, Printout print) {
  print.trace(3, "SUBROUTINE SO3SO3BARBUILD STARTS HERE");
  print.trace(5, "L = ", l);
  const int dim = block_dim(N, l);
  fill_from_w2(w2, N, l, [](const W2Window& w) { return BandElements{w.a(), w.b(), 0.0}; });
  // W̄² is the same band with its off-diagonal negated.
  fill_from_w2(w2bar, N, l, [](const W2Window& w) { return BandElements{w.a(), -w.b(), 0.0}; });
  if (print.shows(5)) {
    std::ostream& out = print.out();
    write_free(out);
    write_free(out, "operator matrix (1)");
    std::vector<double> row(dim);
    for (int k = 1; k <= dim; ++k) {
      // The half product is printed from the closed forms, not from the matrices just filled, and
      // is never stored.
      half_product_row(N, l, k, row);
      write_values(out, row);
    }
    write_free(out);
  }
  fill_from_w2(mixed, N, l, [](const W2Window& w) { return mixed_elements(w); });
  if (print.shows(5)) list_block_matrix(print.out(), "operator matrix", mixed, dim);
  print.trace(3, "SUBROUTINE SO3SO3BARBUILD ENDS HERE");
}

}  // namespace u3
