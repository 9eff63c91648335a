// The W² eigenbasis cache of the bent case's state assignment.
#pragma once

#include <cstddef>
#include <vector>

#include "algebra/block.hpp"
#include "common/print_level.hpp"
#include "blocks/block_eigensolver.hpp"

namespace u3 {

// The eigenbases of W² of the bent case, one per block (N, l): they depend on
// the block only, so each is computed once (eigenvectors of −W², ascending,
// i.e. W² in descending order: column k is reference state k) and kept while
// N stays the same, as far as a memory budget allows; beyond it a block's
// basis is recomputed into one spare matrix on every use.
class W2Eigenbases {
 public:
  explicit W2Eigenbases(std::size_t budget_bytes = std::size_t{1} << 30) : budget_(budget_bytes) {}

  // The reference basis of (N, l), leading dimension dim. eigval_scratch
  // (dim doubles) receives the eigenvalues of −W² when it is computed, and
  // so3casbuild prints its trace lines through print then. Allocates only
  // the first time a block is met.
  MatrixView get(int N, int l, BlockEigensolver& solver, double* eigval_scratch, Printout print);

 private:
  std::size_t budget_;
  std::size_t used_ = 0;
  int N_ = -1;
  std::vector<std::vector<double>> kept_;  // indexed by l; empty when not kept
  std::vector<double> spare_;
  int spare_l_ = -1;
};

}  // namespace u3
