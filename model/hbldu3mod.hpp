// The model Hamiltonian H = hampar[0]·n̂ + hampar[1]·(N(N + 1) − W²) in one
// block (N, l), dense and tridiagonal. Every builder takes the coefficients
// `hampar` (model/hampar.hpp) as its first argument.
//
// H is tridiagonal in the block basis (n_k = n_max − 2(k − 1), k = 1 … dim):
//   H(k, k)     = hampar[1]·(N(N + 1) − D_k) + hampar[0]·n_k,
//   H(k, k + 1) = H(k + 1, k) = −hampar[1]·W²(k, k + 1) = +hampar[1]·s_k,
// with D_k and s_k the diagonal element and off-diagonal magnitude of W²
// (algebra/block.hpp). The two element functions below are the only place
// these formulas are written; every builder of the model uses them.
#pragma once

#include "algebra/block.hpp"
#include "common/print_level.hpp"
#include "model/hampar.hpp"

namespace u3::model {

// H(k, k) of the basis state with label n, from the W² diagonal element D.
// N(N + 1) is formed in double; it is exact for every N a program admits.
inline double model_diagonal(const Hampar& hampar, int N, int n, double D) {
  const double dN = N;
  return hampar[1] * (dN * (dN + 1.0) - D) + hampar[0] * static_cast<double>(n);
}

// H(k, k + 1) from the W² element W²(k, k + 1) = −s_k.
inline double model_offdiagonal(const Hampar& hampar, double w2_element) { return -hampar[1] * w2_element; }

// hbldu3mod — the dense model Hamiltonian of the block (N, l).
//
//   N, l   in   the block; the caller guarantees 0 <= l <= N and dim <= ld.
//   H      out  block matrix: its dim × dim corner receives H (tridiagonal,
//               every element off the three diagonals 0). Nothing outside
//               the corner is touched.
//   w2mat  out  work block matrix with the same leading dimension as H: on
//               return its corner holds W² of the block (so3casbuild).
//   print  in   handed to so3casbuild, called once, which prints its trace
//               lines at print level 3 (the model programs print at 0).
void hbldu3mod(const Hampar& hampar, int N, int l, MatrixView H, MatrixView w2mat, Printout print);

// model_tridiagonal — the same H as a diagonal and an upper off-diagonal,
// without any dim × dim storage:
//   d  out  d[k − 1] = H(k, k), k = 1 … dim;
//   e  out  e[k − 1] = H(k, k + 1), k = 1 … dim − 1 (at least dim − 1 elements).
// These are exactly the diagonal and upper off-diagonal that hbldu3mod
// writes, bit for bit, and exactly what dsytrd returns for that dense
// matrix (a tridiagonal matrix reduces to itself): dsterf on (d, e) gives
// the eigenvalues of dsyev job "N", dsteqr compz "I" its eigenvectors.
// Prints nothing; the caller validates the block.
void model_tridiagonal(const Hampar& hampar, int N, int l, double* d, double* e);

}  // namespace u3::model
