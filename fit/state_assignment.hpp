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
#pragma once

#include <vector>

#include "algebra/block.hpp"
#include "algebra/hamiltonian.hpp"
#include "common/print_level.hpp"
#include "fit/block_eigensolver.hpp"

namespace u3 {

// Limits of the scaling loops: past any of them the assignment gives up
// scaling and labels the unscaled eigenstates one to one by the largest
// remaining squared component (with one warning line on the error stream).
inline constexpr double kSmallestScaleFactor = 0x1p-50;  // no halving below this factor
inline constexpr double kSmallestScaleStep = 1e-12;      // no scaling-up increment below this
inline constexpr int kMaxScaleTrials = 10000;            // scaled builds per assignment

// maxcu3 — the largest-component search (Algorithm M) on one block.
//
//   bent    in   the case: the label of reference state j is j − 1 (bent)
//                or n_j = N − 2j + 2 − ((N − l) mod 2) (linear).
//   N, l    in   the block.
//   M       in   column i (1 … dim) holds eigenstate i on the reference states.
//   dim     in   the block dimension.
//   labels  out  labels[i − 1]: the label of the reference state with the
//                largest squared component of eigenstate i (the lowest j among
//                equal squares; −1 when no square is positive, e.g. NaN);
//                every eigenstate is labelled even after a failure.
//   fail    out  true when a largest square is below 0.5 (exactly 0.5
//                passes) or a label repeats that of an earlier eigenstate.
//   print   in   prints "SUBROUTINE MAXC" at print level 3.
void maxcu3(bool bent, int N, int l, MatrixView M, int dim, int* labels, bool& fail, Printout print);

// sclham — the block Hamiltonian with its mixing scaled by f.
//
// Builds, with hbldu3gen into H (w2mat, w4mat, w2w2barmat its work
// matrices), the block from a copy of `hampar` whose mixing coefficients of
// the case are multiplied by f (bent: P11, P21, P31, P32, P33, P41, P42, P45,
// P47; linear: P23, P33, P44, P45, P46, P47 — the terms not diagonal in the
// case's reference basis). Returns the band width hbldu3gen reports.
// Prints "SUBROUTINE SCALE MIXING STARTS HERE" at print level 3, then the
// trace of hbldu3gen.
int sclham(double f, bool bent, const Hampar& hampar, int N, int l, MatrixView H, MatrixView w2mat,
           MatrixView w4mat, MatrixView w2w2barmat, Printout print);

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

// Storage of the assignment beyond the caller's matrices, sized once for the
// largest block of the run.
struct AssignmentWork {
  explicit AssignmentWork(EigenMethod method = EigenMethod::fast) : solver(method) {}
  // Sizes everything for blocks up to max_dim (reallocates when it changes).
  void reserve(int max_dim);

  // The labels each block (N, l) got last, the guesses of its next first
  // reading; forgotten when N changes.
  const int* previous_labels(int N, int l, int dim) const;
  void keep_labels(int N, int l, const int* qlabel, int dim);

  int capacity = 0;
  // Trial Hamiltonians and their eigenvectors, states on the reference
  // basis, overlaps (each ld = capacity): the assignment's own, so that the
  // operator matrices of the builds stay the builder's.
  std::vector<double> ham2_storage, states_storage, overlap_storage;
  std::vector<int> new_labels;       // labels of a trial step
  std::vector<unsigned char> taken;  // which labels a trial step has given out
  BlockEigensolver solver;
  W2Eigenbases w2_eigenbases;

 private:
  int labels_N_ = -1;
  std::vector<std::vector<int>> labels_;  // indexed by l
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
             MatrixView w2w2barmat, MatrixView ham, double* eigval, int* qlabel, AssignmentWork& work, Printout print);

// ---------------------------------------------------------------------------
// Algorithm A over any family of scaled problems (the fit's Hamiltonian, or a
// constructed family in the tests).

class ScaledProblem {
 public:
  virtual ~ScaledProblem() = default;
  // Eigenvalues (ascending) and eigenvectors (block basis, one per column) of
  // the block with its mixing scaled by f, into H and eigval.
  virtual void solve(double f, MatrixView H, double* eigval) = 0;
  // Bent case: the eigenvectors in H on the reference states, into out.
  virtual void project(MatrixView H, MatrixView out) = 0;
  // Bent case: the component of eigenvector i (column i of H) on reference
  // state j, one element of what project gives.
  virtual double component(MatrixView H, int j, int i) = 0;
};

// The matrices Algorithm A works in besides ham: trial Hamiltonians (ham2),
// states on the reference basis (states) and overlaps (overlap), each of
// leading dimension >= dim; and two vectors of at least dim elements.
struct AssignmentScratch {
  MatrixView ham2, states, overlap;
  int* new_labels;
  unsigned char* taken;
};

// Algorithm A with its bounds and fallback: everything assgnu3 does after
// its start line and the block's reference basis. Returns the trial count.
//
// guess (bent case, may be null): a label for each eigenstate, usually the
// labels the same block got at the previous evaluation. A unit vector has at
// most one component whose square exceeds 0.5, so when the guessed reference
// state of every eigenstate holds more than half of it, the first reading of
// Algorithm M is known from those dim components alone, without projecting
// all eigenstates (dim² work instead of dim³). Otherwise the reading
// projects as usual; the guess never changes a result.
// print: the print level and stream of the trace lines; the warning of a
// fallback goes to the error stream after print's stream is flushed.
int assign_states(bool bent, int N, int l, int dim, ScaledProblem& problem, MatrixView ham, double* eigval,
                  int* qlabel, const AssignmentScratch& scratch, Printout print, const int* guess = nullptr);

// The fallback labelling: the largest squared component of all (eigenstate,
// reference state) pairs first, then the largest among the pairs whose
// eigenstate and reference state are both still free, and so on, so that
// labels is always a permutation of the label set. NaN components count as
// the smallest.
void label_by_largest_remaining(bool bent, int N, int l, MatrixView M, int dim, int* labels);

}  // namespace u3
