// The state assignment: a quantum label for every eigenstate of a block.
//
// An eigenstate takes the label of the reference state on which it has its
// largest component: in the linear case the block basis |N; n, l> (label n),
// in the bent case the eigenbasis |N; w, l> of W² in descending order of
// w (label v = (N − w)/2). When the states are too mixed to read a label off,
// the mixing part of the Hamiltonian is scaled down by halving a factor f
// until they can be, and f is then raised back to 1 in adaptive steps, the
// labels being carried from step to step by the overlaps of successive
// eigenvectors.
//
// The parts live in their own files: the largest-component search
// (largest_component.hpp), the scaled Hamiltonian family
// (scaled_hamiltonian.hpp), the scaling schedule (scaling_schedule.hpp) and
// the W² eigenbasis cache (w2_eigenbases.hpp). Here: the assignment's storage,
// what it keeps per block, and assgnu3, which puts them together for one
// block of the fit.
#pragma once

#include <vector>

#include "algebra/block.hpp"
#include "algebra/hamiltonian.hpp"
#include "common/print_level.hpp"
#include "blocks/block_eigensolver.hpp"
#include "blocks/largest_component.hpp"
#include "blocks/scaled_hamiltonian.hpp"
#include "blocks/scaling_schedule.hpp"
#include "blocks/w2_eigenbases.hpp"

namespace u3 {

// Storage of the assignment beyond the caller's matrices, sized once for the
// largest block of the run: one per block solved at once.
struct AssignmentWork {
  explicit AssignmentWork(EigenMethod method = EigenMethod::fast) : solver(method) {}
  // Sizes everything for blocks up to max_dim (reallocates when it changes).
  void reserve(int max_dim);

  int capacity = 0;
  // Trial Hamiltonians and their eigenvectors, states on the reference
  // basis, overlaps (each ld = capacity): the assignment's own, so that the
  // operator matrices of the builds stay the builder's.
  std::vector<double> ham2_storage, states_storage, overlap_storage;
  std::vector<double> band_storage;  // the band of a trial Hamiltonian, 3 × capacity
  std::vector<int> new_labels;       // labels of a trial step
  std::vector<unsigned char> taken;  // which labels a trial step has given out
  std::vector<double> w2_spare;      // a W² eigenbasis beyond the cache's budget
  BlockEigensolver solver;
};

// What the assignment of each block keeps from one evaluation to the next:
// the labels it got last (the guesses of its next first reading) and, in
// the bent case, its W² eigenbasis. One for all the workspaces of a run:
// block l touches only its own entries, so it may be solved in any
// workspace, beside other blocks, and finds what it kept all the same.
class BlockMemory {
 public:
  // Forgets what was kept for another N and makes room for the blocks
  // (N, 0 … N): on one thread, before the blocks are solved.
  void prepare(int N);

  // The labels block l got last (dim of them), or null when it has none.
  const int* previous_labels(int l, int dim) const;
  void keep_labels(int l, const int* qlabel, int dim);

  W2Eigenbases w2_eigenbases;

 private:
  std::vector<std::vector<int>> labels_;  // indexed by l
  int N_ = -1;
};

// assgnu3 — labels every eigenstate of the block (N, l) (Algorithm A).
//
//   bent     in      the case (reference basis and label set above).
//   hampar   in      the coefficients of the block's Hamiltonian.
//   N, l     in      the block, 0 <= l <= N, dim <= the work's capacity.
//   w2mat, w4mat, w2w2barmat
//            in/out  work matrices of the scaled builds (sclham); their
//                    contents on return are of no use.
//   ham      in/out  on entry eigenvector i of the block Hamiltonian in
//                    column i (block basis, ascending energy); on return the
//                    same, recomputed when scaling was needed.
//   eigval   in/out  the dim energies, ascending, on entry and on return.
//   qlabel   out     qlabel[i − 1]: the label of eigenstate i; always a
//                    permutation of the label set (bent v = 0 … dim − 1,
//                    linear n = n_max, n_max − 2, …, l).
//   work     in/out  the assignment's own storage and eigensolver.
//   memory   in/out  what the blocks keep, prepared for N: the block's last
//                    labels guide the first reading and are replaced by
//                    qlabel; its W² eigenbasis is taken from there.
//   print    in      the print level and stream of the trace lines.
// Prints, by print level: 1 the trial count with " ITERATIONS TO
// PROJECT"; 2 "SCALING DOWN MIXING BY " f and "SCALING MIXING UP BY " f;
// 3 "SUBROUTINE ASSIGN STARTS HERE", "SUBROUTINE MAXC", the scaling traces,
// and in the bent case "MAXC" fail and the labels of the first reading;
// 4 the same two lines in the linear case, and "maxc" fail and the labels
// after each halving in the bent case; "SUBROUTINE ASSIGN ENDS HERE" at 3
// at the end of the linear case after scaling. When the scaling loops reach
// their limits, one warning line naming N and l goes to the error stream and
// the labels are taken by the largest remaining squared component.
void assgnu3(bool bent, const Hampar& hampar, int N, int l, MatrixView w2mat, MatrixView w4mat,
             MatrixView w2w2barmat, MatrixView ham, double* eigval, int* qlabel, AssignmentWork& work, BlockMemory& memory,
             Printout print);

}  // namespace u3
