/*
 * Fills the model Hamiltonian of one block either densely, from the W² matrix so3casbuild writes,
 * or as two arrays from W²'s element formulas; both go through the same element functions, so
 * their bits agree.
 */
#include "model/hbldu3mod.hpp"

#include "algebra/so3casbuild.hpp"

namespace u3::model {

void hbldu3mod(const Hampar& hampar, int N, int l, MatrixView H, MatrixView w2mat, Printout print) {
  const int dim = block_dim(N, l);
  zero_corner(H, dim);
  so3casbuild(w2mat, N, l, print);
  for (int k = 1; k <= dim; ++k) H(k, k) = model_diagonal(hampar, N, basis_n(N, l, k), w2mat(k, k));
  for (int k = 1; k < dim; ++k) {
    H(k, k + 1) = model_offdiagonal(hampar, w2mat(k, k + 1));
    H(k + 1, k) = model_offdiagonal(hampar, w2mat(k + 1, k));
  }
}

void model_tridiagonal(const Hampar& hampar, int N, int l, double* d, double* e) {
  const int dim = block_dim(N, l);
  for (int k = 1; k <= dim; ++k) {
    const int n = basis_n(N, l, k);
    d[k - 1] = model_diagonal(hampar, N, n, w2_diagonal(N, l, n));
    // Passing the negated magnitude gives W²(k, k + 1) = −s_k, so e[k − 1] comes out
    // +hampar[1]·s_k, as the dense builder writes it.
    if (k < dim) e[k - 1] = model_offdiagonal(hampar, -w2_offdiag_magnitude(N, l, n));
  }
}

}  // namespace u3::model
