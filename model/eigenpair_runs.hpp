// All eigenpairs of a large symmetric tridiagonal block, solved in runs of
// consecutive states that can be computed side by side and written as each
// is done.
//
// dstemr computes the eigenvectors of one block in a single call, on one
// core, and only returns when the last is done. Its work is a tree: the
// eigenvalues of a representation L D Lᵀ = T − σI split where their relative
// gaps are large; a well-separated eigenvalue gets its vector at once, a
// cluster gets a representation of its own and is split again below it.
// Here the same LAPACK pieces do the same work, except that the tree's top
// is laid out first: dlarre gives the root representation and eigenvalues;
// every cluster longer than a run gets its representation (dlarrf) and its
// refined eigenvalues (dlarrb, in pieces side by side) here; what is left are
// runs of whole well-separated eigenvalues and small clusters hanging from one
// representation, and dlarrv solves each run from it independently.
//
// Every vector of a cluster comes from the one representation of that
// cluster, as in dstemr, so the residuals and orthogonality are dstemr's
// (bench/model_vectors measures them); the bits differ from dstemr's, since a
// run sees the gaps beyond its ends before their eigenvalues are refined.
// The runs, and so every bit of the result, depend on the block alone, not on
// the number of threads.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "algebra/block.hpp"

namespace u3::model {

class EigenpairRuns {
 public:
  // plan — the runs of the block with diagonal d[0 … dim − 1] and
  // off-diagonal e[0 … dim − 2] (not modified), the clusters' refinement on
  // `threads` threads. Empty when the block is one for dstemr as a whole:
  // too small to split, one that dlarre splits into independent blocks
  // (a vanishing off-diagonal element), one dstemr would scale first, or one
  // whose representation LAPACK declines.
  static std::optional<EigenpairRuns> plan(int dim, const double* d, const double* e, int threads);

  int runs() const { return static_cast<int>(runs_.size()); }
  // The states of run k: first(k) … first(k) + count(k) − 1 (0-based, in
  // ascending order of energy); the runs cover the block in order.
  int first(int run) const { return runs_[static_cast<std::size_t>(run)].first; }
  int count(int run) const { return runs_[static_cast<std::size_t>(run)].count; }
  // The most states a run of a block of dim states can hold (dim when it is
  // solved whole), known before the plan.
  static int longest_possible_run(int dim);
  // How many representations the runs hang from: the root, and one for
  // each cluster longer than a run.
  int representations() const { return static_cast<int>(representations_.size()); }

  // solve — run k's eigenvalues into w[0 … count − 1] and its eigenvectors
  // into columns 1 … count of z (z.ld() >= dim), with dlarrv's signs. Runs
  // may be solved side by side, each into its own w and z. Throws
  // FatalError naming the states when dlarrv fails.
  void solve(int run, double* w, MatrixView z) const;

 private:
  struct Representation {
    std::vector<double> d, l;  // L D Lᵀ = T − σI, σ in l[dim − 1]
  };
  struct Run {
    int first, count;
    int from;  // index in representations_
  };
  class Planner;

  int dim_ = 0;
  double pivmin_ = 0, lower_ = 0, upper_ = 0;  // dlarre's pivot floor and bounds of the spectrum
  double rtol1_ = 0, rtol2_ = 0;               // how far levels are refined before their vectors
  std::vector<double> gers_;                   // Gerschgorin intervals of T
  // Each level relative to the shift of the representation it hangs from,
  // its error bound, and the gap to the next level above.
  std::vector<double> relative_, error_, gap_;
  std::deque<Representation> representations_;  // the root first
  std::vector<Run> runs_;
};

}  // namespace u3::model
