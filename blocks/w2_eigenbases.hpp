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
// basis is recomputed into the caller's spare matrix on every use.
//
// Which blocks are kept is settled by prepare, from N and the budget alone
// (l = 0, 1, … N, each while its basis still fits), so that it does not
// depend on which blocks were met first nor on the thread that met them.
// After prepare, get for different blocks may run on different threads at
// once: a block touches only its own basis.
class W2Eigenbases {
 public:
  explicit W2Eigenbases(std::size_t budget_bytes = std::size_t{1} << 30) : budget_(budget_bytes) {}

  // Forgets the bases of another N and settles which blocks of N are kept.
  // Allocates nothing.
  void prepare(int N);

  // The reference basis of (N, l), leading dimension dim, for the N of the
  // last prepare. eigval_scratch (dim doubles) receives the eigenvalues of
  // −W² when it is computed, and so3casbuild prints its trace lines
  // through print then. A kept basis is computed and allocated the first
  // time its block is met; another is computed into spare (resized to
  // dim × dim) every time.
  MatrixView get(int N, int l, BlockEigensolver& solver, double* eigval_scratch, std::vector<double>& spare,
                 Printout print);

 private:
  std::size_t budget_;
  int N_ = -1;
  std::vector<char> keep_;                 // indexed by l
  std::vector<std::vector<double>> kept_;  // indexed by l; empty until met
};

}  // namespace u3
