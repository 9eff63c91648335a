// The work of one block of a chi-square evaluation that depends on nothing
// but its arguments: build the block, solve it, label its eigenstates.
//
// An evaluation runs this for the blocks l = 0 … lmax and then, block by
// block in order, measures the energies from the E_MIN state, pairs them
// with the experimental levels and prints the reports (chisqre.cpp). Blocks
// share nothing mutable here: each needs a workspace of its own only when
// several are solved at once.
#pragma once

#include <span>
#include <vector>

#include "algebra/block.hpp"
#include "algebra/hamiltonian.hpp"
#include "common/print_level.hpp"
#include "blocks/block_eigensolver.hpp"
#include "blocks/state_assignment.hpp"

namespace u3 {

// The storage of a block's work, sized for the largest block of a run: every
// block of a run has N fixed, so the l = 0 block is the largest. Each matrix
// is column-major with leading dimension ld() = the dimension of the l = 0
// block; a block uses its leading dim × dim corner.
class BlockWorkspace {
 public:
  explicit BlockWorkspace(EigenMethod method = EigenMethod::fast) : assignment(method) {}

  // Sizes everything for the blocks (N, 0 … N); nothing happens when N is
  // the N of the last call. A block too large for this machine is refused
  // with a FatalError naming N and the block's dimension, not a program:
  // u3fit and u3predict both size their blocks here.
  void prepare(int N);
  // The refusal of prepare(N) alone, allocating nothing: a program checks
  // its blocks' size before any other work of size N.
  static void check_size(int N);
  // The bytes prepare(N) allocates, about.
  static double bytes_needed(int N);
  // How many workspaces of blocks (N, l) may be used at once by `threads`
  // threads: one more than threads when more than one (a block solved
  // ahead of its turn to finish keeps its workspace), fewer when they
  // would take more than half the machine's memory; at least 1.
  static int at_once(int threads, int N);

  int ld() const { return ld_; }
  MatrixView ham() { return MatrixView(ham_.data(), ld_); }
  MatrixView w2mat() { return MatrixView(w2mat_.data(), ld_); }
  MatrixView w4mat() { return MatrixView(w4mat_.data(), ld_); }
  MatrixView w2w2barmat() { return MatrixView(w2w2barmat_.data(), ld_); }
  BlockEigensolver& solver() { return assignment.solver; }

  // The energies and labels of the block's eigenstates.
  std::vector<double> eigval;
  std::vector<int> qlabel;
  AssignmentWork assignment;

 private:
  int N_ = -1;
  int ld_ = 0;
  std::vector<double> ham_, w2mat_, w4mat_, w2w2barmat_;
};

// solve_block — the eigenstates of the block (N, l) with their labels.
//
//   bent    in      the case: it chooses the reference basis of the labels
//                   and the eigensolver's expectation of the eigenvectors.
//   hampar  in      the coefficients of the Hamiltonian.
//   N, l    in      the block, 0 <= l <= N; ws prepared for N.
//   ws      in/out  on return ham() holds eigenvector i in column i (block
//                   basis), eigval the dim energies ascending, qlabel the
//                   label of each eigenstate (assgnu3); its solver keeps the
//                   first status of a routine that did not converge.
//   memory  in/out  what the blocks keep between solutions, prepared for N
//                   (BlockMemory): shared by every workspace of the run.
//   print   in      the print level and stream of the lines below.
// Builds the block (hbldu3gen), solves it, prints at print level 3
// "Hamiltonian eigenvalues" and one line i, E_i per eigenstate, and labels
// the eigenstates (assgnu3), with the trace lines of each.
void solve_block(bool bent, const Hampar& hampar, int N, int l, BlockWorkspace& ws, BlockMemory& memory,
                 Printout print);

// e_min_state — the rule that measures a run's energies from its E_MIN
// state: the eigenstate carrying the block's lowest label (v = 0 in the bent
// case, n = l in the linear case) of block 0, or of each block when eminl is
// true. Blocks are given in the order l = 0, 1, …; the reference a block
// sets holds for it and the blocks after it until another sets one.
//   bent    in  the case.
//   eminl   in  each block from its own E_MIN state.
//   l       in  the block.
//   qlabel  in  the label of each eigenstate (solve_block).
// Returns the index into qlabel (0-based) of the state that becomes the
// reference, or −1 when the block keeps the reference of the blocks before
// it (it sets none, or no eigenstate carries the lowest label). The fit and
// u3predict both follow it, so their energies agree bit for bit.
int e_min_state(bool bent, bool eminl, int l, std::span<const int> qlabel);

}  // namespace u3
