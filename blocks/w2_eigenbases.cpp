#include "blocks/w2_eigenbases.hpp"

#include "algebra/so3casbuild.hpp"

namespace u3 {

MatrixView W2Eigenbases::get(int N, int l, BlockEigensolver& solver, double* eigval_scratch, Printout print) {
  if (N != N_) {
    kept_.clear();
    used_ = 0;
    spare_l_ = -1;
    N_ = N;
  }
  const int dim = block_dim(N, l);
  const std::size_t bytes = static_cast<std::size_t>(dim) * dim * sizeof(double);
  if (static_cast<std::size_t>(l) < kept_.size() && !kept_[l].empty()) return MatrixView(kept_[l].data(), dim);
  if (spare_l_ == l) return MatrixView(spare_.data(), dim);

  std::vector<double>* target;
  if (used_ + bytes <= budget_) {
    if (kept_.size() <= static_cast<std::size_t>(l)) kept_.resize(static_cast<std::size_t>(l) + 1);
    target = &kept_[l];
    used_ += bytes;
  } else {
    target = &spare_;
    spare_l_ = l;
  }
  target->resize(static_cast<std::size_t>(dim) * dim);
  const MatrixView T(target->data(), dim);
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
