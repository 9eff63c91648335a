// The storage of the chi-square evaluation.
//
// Every block of a run has N fixed, so the l = 0 block is the largest: the
// work matrices are sized for it, shared by every block of every evaluation,
// and reallocated only when N changes. Each matrix is column-major with
// leading dimension ld() = the dimension of the l = 0 block; a block uses its
// leading dim × dim corner.
#pragma once

#include <vector>

#include "algebra/block.hpp"
#include "fit/fit_input.hpp"
#include "fit/state_assignment.hpp"

namespace u3 {

class FitWorkspace {
 public:
  explicit FitWorkspace(EigenMethod method = EigenMethod::fast) : assignment(method) {}

  // Sizes everything for the blocks (N, 0 … N); nothing happens when N is
  // the N of the last call. A block too large for this machine is refused
  // with a FatalError naming N and the block's dimension.
  void prepare(int N);

  int ld() const { return ld_; }
  MatrixView ham() { return MatrixView(ham_.data(), ld_); }
  MatrixView w2mat() { return MatrixView(w2mat_.data(), ld_); }
  MatrixView w4mat() { return MatrixView(w4mat_.data(), ld_); }
  MatrixView w2w2barmat() { return MatrixView(w2w2barmat_.data(), ld_); }
  BlockEigensolver& solver() { return assignment.solver; }

  // Per block, sized by prepare: energies and labels of the eigenstates.
  std::vector<double> eigval;
  std::vector<int> qlabel;
  // Per evaluation: the experimental table, its offsets, the levels of one
  // block and their pairing (grown to the table before the block loop).
  std::vector<exp_level> exp_table;
  std::vector<int> lxpoin;
  std::vector<exp_level> sel_levels;
  std::vector<int> match;

  AssignmentWork assignment;

 private:
  int N_ = -1;
  int ld_ = 0;
  std::vector<double> ham_, w2mat_, w4mat_, w2w2barmat_;
};

}  // namespace u3
