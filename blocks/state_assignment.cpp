/*
 * Supplies the storage and per-block memory that assgnu3 hands to assign_states. AssignmentWork
 * holds buffers sized to its capacity, BlockMemory keeps each block's last labels indexed by l,
 * and assgnu3 joins them with the W² eigenbasis and a HamiltonianFamily for one block.
 * BlockMemory::prepare(N) must run before the blocks of N are solved, since labels_ is reached
 * with at() by l and throws out_of_range for an unprepared l.
 */
#include "blocks/state_assignment.hpp"

namespace u3 {

void AssignmentWork::reserve(int max_dim) {
  // With the same capacity the buffers are left as they are, contents included.
  if (max_dim == capacity) return;
  const std::size_t n = static_cast<std::size_t>(max_dim);
  // Zeroed first, so that an allocation that throws leaves the work claiming no room rather than
  // the old size over released buffers.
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
             MatrixView w2w2barmat, MatrixView ham, double* eigval, int* qlabel, AssignmentWork& work, BlockMemory& memory,
             Printout print) {
  print.trace(3, "SUBROUTINE ASSIGN STARTS HERE");
  const int dim = block_dim(N, l);
  // ham2's storage also serves as the eigenvalue scratch of the W² solve, before the family is
  // built.
  const MatrixView ham2(work.ham2_storage.data(), work.capacity);
  const MatrixView tbrack =
      bent ? memory.w2_eigenbases.get(N, l, work.solver, ham2.data(), work.w2_spare, print) : MatrixView(nullptr, 1);
  HamiltonianFamily family(bent, hampar, N, l, w2mat, w4mat, w2w2barmat, tbrack, work.band_storage.data(),
                           work.solver, print);
  const AssignmentScratch scratch{ham2, MatrixView(work.states_storage.data(), work.capacity),
                                  MatrixView(work.overlap_storage.data(), work.capacity), work.new_labels.data(),
                                  work.taken.data()};
  // previous_labels gives null when the block kept no labels of this dim, as right after prepare
  // for a new N.
  assign_states(bent, N, l, dim, family, ham, eigval, qlabel, scratch, print, memory.previous_labels(l, dim));
  // Kept after the assignment, so the next evaluation of this block starts its first reading from
  // these labels.
  memory.keep_labels(l, qlabel, dim);
}

void BlockMemory::prepare(int N) {
  w2_eigenbases.prepare(N);
  // The W² cache does its own check of N; the labels are cleared only when N changes, so a
  // repeated prepare keeps them.
  if (N == N_) return;
  labels_.clear();
  labels_.resize(static_cast<std::size_t>(N) + 1);
  N_ = N;
}

const int* BlockMemory::previous_labels(int l, int dim) const {
  const std::vector<int>& kept = labels_.at(static_cast<std::size_t>(l));
  // A kept list of another length is not used: an empty list against dim 5 gives null.
  return static_cast<int>(kept.size()) == dim ? kept.data() : nullptr;
}

void BlockMemory::keep_labels(int l, const int* qlabel, int dim) {
  labels_.at(static_cast<std::size_t>(l)).assign(qlabel, qlabel + dim);
}

}  // namespace u3
