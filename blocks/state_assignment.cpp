#include "blocks/state_assignment.hpp"

namespace u3 {

void AssignmentWork::reserve(int max_dim) {
  if (max_dim == capacity) return;
  const std::size_t n = static_cast<std::size_t>(max_dim);
  capacity = 0;
  // Released before the new sizes are taken.
  ham2_storage = {};
  states_storage = {};
  overlap_storage = {};
  ham2_storage.assign(n * n, 0.0);
  states_storage.assign(n * n, 0.0);
  overlap_storage.assign(n * n, 0.0);
  band_storage.assign(3 * n, 0.0);
  new_labels.assign(n, 0);
  taken.assign(n, 0);
  solver.reserve(max_dim);
  capacity = max_dim;
}

void assgnu3(bool bent, const Hampar& hampar, int N, int l, MatrixView w2mat, MatrixView w4mat,
             MatrixView w2w2barmat, MatrixView ham, double* eigval, int* qlabel, AssignmentWork& work, Printout print) {
  print.trace(3, "SUBROUTINE ASSIGN STARTS HERE");
  const int dim = block_dim(N, l);
  const MatrixView ham2(work.ham2_storage.data(), work.capacity);
  const MatrixView tbrack =
      bent ? work.w2_eigenbases.get(N, l, work.solver, ham2.data(), print) : MatrixView(nullptr, 1);
  HamiltonianFamily family(bent, hampar, N, l, w2mat, w4mat, w2w2barmat, tbrack, work.band_storage.data(),
                           work.solver, print);
  const AssignmentScratch scratch{ham2, MatrixView(work.states_storage.data(), work.capacity),
                                  MatrixView(work.overlap_storage.data(), work.capacity), work.new_labels.data(),
                                  work.taken.data()};
  assign_states(bent, N, l, dim, family, ham, eigval, qlabel, scratch, print, work.previous_labels(N, l, dim));
  work.keep_labels(N, l, qlabel, dim);
}

const int* AssignmentWork::previous_labels(int N, int l, int dim) const {
  if (N != labels_N_ || static_cast<std::size_t>(l) >= labels_.size()) return nullptr;
  const std::vector<int>& kept = labels_[l];
  return static_cast<int>(kept.size()) == dim ? kept.data() : nullptr;
}

void AssignmentWork::keep_labels(int N, int l, const int* qlabel, int dim) {
  if (N != labels_N_) {
    labels_.clear();
    labels_N_ = N;
  }
  if (labels_.size() <= static_cast<std::size_t>(l)) labels_.resize(static_cast<std::size_t>(l) + 1);
  labels_[l].assign(qlabel, qlabel + dim);
}

}  // namespace u3
