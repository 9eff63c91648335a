#include "blocks/w2_eigenbases.hpp"

#include <stdexcept>

#include "algebra/so3casbuild.hpp"

namespace u3 {

void W2Eigenbases::prepare(int N) {
  if (N == N_) return;
  kept_.clear();
  kept_.resize(static_cast<std::size_t>(N) + 1);
  keep_.assign(static_cast<std::size_t>(N) + 1, 0);
  std::size_t used = 0;
  for (int l = 0; l <= N; ++l) {
    const int dim = block_dim(N, l);
    const std::size_t bytes = static_cast<std::size_t>(dim) * dim * sizeof(double);
    if (used + bytes <= budget_) {
      keep_[static_cast<std::size_t>(l)] = 1;
      used += bytes;
    }
  }
  N_ = N;
}

MatrixView W2Eigenbases::get(int N, int l, BlockEigensolver& solver, double* eigval_scratch,
                             std::vector<double>& spare, Printout print) {
  if (N != N_) throw std::logic_error("W2Eigenbases::get: not prepared for this N");
  const int dim = block_dim(N, l);
  std::vector<double>& kept = kept_[static_cast<std::size_t>(l)];
  if (!kept.empty()) return MatrixView(kept.data(), dim);

  std::vector<double>& target = keep_[static_cast<std::size_t>(l)] ? kept : spare;
  target.resize(static_cast<std::size_t>(dim) * dim);
  const MatrixView T(target.data(), dim);
  // Eigenvectors of −W² in ascending order are those of W² in descending
  // order: column k is the reference state of label v = k − 1.
  so3casbuild(T, N, l, print);
  for (int j = 1; j <= dim; ++j)
    for (int i = 1; i <= dim; ++i) T(i, j) = -T(i, j);
  // −W² is tridiagonal.
  solver.solve(T, dim, 1, eigval_scratch);
  return T;
}

}  // namespace u3
