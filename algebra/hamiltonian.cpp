#include "algebra/hamiltonian.hpp"

#include "algebra/so3casbuild.hpp"

namespace u3 {

namespace {

// Whether a term is built: its coefficient does not compare equal to 0.0,
// so that a NaN coefficient reaches the matrix.
bool built(double coefficient) { return coefficient != 0.0; }

// Row k of H: (k, k), (k, k+1), (k, k+2), with the window at k. The one
// element code of both the dense and the band form; the terms are added in
// the order the builder documents, so both forms agree bit for bit.
BandElements hamiltonian_elements(const Hampar& p, const W2Window& w, int l) {
  const double P11 = p[0], P21 = p[1], P22 = p[2], P23 = p[3], P31 = p[4], P32 = p[5], P33 = p[6];
  const double P41 = p[7], P42 = p[8], P43 = p[9], P44 = p[10], P45 = p[11], P46 = p[12], P47 = p[13];
  const double n = w.n(), l2 = static_cast<double>(l) * l;
  BandElements h{P23 * w.a(), P23 * w.b(), 0.0};
  // n_(k+1) = n_k − 2 gives the factors of the symmetrised products:
  // n_k + n_(k+1) = 2(n_k − 1), n_k² + n_(k+1)² = 2(n_k² − 2n_k + 2).
  if (built(P33)) {
    h.diag += 2.0 * P33 * n * w.a();
    h.upper += 2.0 * P33 * (n - 1.0) * w.b();
  }
  if (built(P44)) {
    h.diag += P44 * l2 * w.a();
    h.upper += P44 * l2 * w.b();
  }
  if (built(P45)) {
    h.diag += 2.0 * P45 * n * n * w.a();
    h.upper += 2.0 * P45 * (n * n - 2.0 * n + 2.0) * w.b();
  }
  if (built(P47)) {
    const BandElements m = mixed_elements(w);
    h.diag += P47 * m.diag;
    h.upper += P47 * m.upper;
    h.second += P47 * m.second;
  }
  if (built(P46)) {
    const BandElements q = w4_elements(w);
    h.diag += P46 * q.diag;
    h.upper += P46 * q.upper;
    h.second += P46 * q.second;
  }
  h.diag += P11 * n;
  h.diag += P21 * n * n;
  h.diag += P22 * l2;
  h.diag += P31 * n * n * n;
  h.diag += P32 * n * l2;
  h.diag += P41 * n * n * n * n;
  h.diag += P42 * n * n * l2;
  h.diag += P43 * l2 * l2;
  return h;
}

// Widens `width` by row k's band: only the elements that land in the
// matrix count, and a NaN counts as other than 0.
void note_width(int& width, const BandElements& h, int k, int dim) {
  if (k + 2 <= dim && h.second != 0.0) width = 2;
  else if (width == 0 && k + 1 <= dim && h.upper != 0.0) width = 1;
}

}  // namespace

int hbldu3gen(const Hampar& p, int N, int l, MatrixView H, MatrixView w2mat, MatrixView w4mat,
              MatrixView w2w2barmat, Printout print) {
  print.trace(3, "HAMILTONIAN BUILDING SUBROUTINE STARTS HERE");
  so3casbuild(w2mat, N, l, print);
  // The mixed product first: it leaves W̄² in w4mat, which W⁴ then replaces.
  if (built(p[13])) so3so3barbuild(w2mat, w4mat, w2w2barmat, N, l, print);
  if (built(p[12])) so32casbuild(w2mat, w4mat, N, l, print);
  W2Window w(N, l);
  const int dim = w.dim();
  int width = 0;
  fill_pentadiagonal(H, dim, [&](int k) {
    if (k > 1) w.advance();
    const BandElements h = hamiltonian_elements(p, w, l);
    note_width(width, h, k, dim);
    return h;
  });
  if (print.shows(5)) list_block_matrix(print.out(), "Hamiltonian matrix", H, dim);
  print.trace(3, "HAMILTONIAN BUILDING SUBROUTINE ENDS HERE");
  return width;
}

int hbldu3gen_band(const Hampar& p, int N, int l, double* d, double* e1, double* e2) {
  W2Window w(N, l);
  const int dim = w.dim();
  int width = 0;
  for (int k = 1; k <= dim; ++k) {
    if (k > 1) w.advance();
    const BandElements h = hamiltonian_elements(p, w, l);
    note_width(width, h, k, dim);
    d[k - 1] = h.diag;
    if (k + 1 <= dim) e1[k - 1] = h.upper;
    if (k + 2 <= dim) e2[k - 1] = h.second;
  }
  return width;
}

}  // namespace u3
