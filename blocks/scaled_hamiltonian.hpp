// The family of scaled problems the state assignment walks through: the
// block with the mixing part of its Hamiltonian scaled by a factor f.
#pragma once

#include "algebra/block.hpp"
#include "algebra/hamiltonian.hpp"
#include "common/print_level.hpp"
#include "blocks/block_eigensolver.hpp"

namespace u3 {

// scale_mixing — a copy of `hampar` whose mixing coefficients of the case
// are multiplied by f (bent: P11, P21, P31, P32, P33, P41, P42, P45, P47;
// linear: P23, P33, P44, P45, P46, P47 — the terms not diagonal in the
// case's reference basis).
Hampar scale_mixing(double f, bool bent, const Hampar& hampar);

// sclham — the block Hamiltonian with its mixing scaled by f.
//
// Builds, with hbldu3gen into H (w2mat, w4mat, w2w2barmat its work
// matrices), the block from scale_mixing(f, bent, hampar). Returns the band
// width hbldu3gen reports. Prints "SUBROUTINE SCALE MIXING STARTS HERE" at
// print level 3, then the trace of hbldu3gen.
int sclham(double f, bool bent, const Hampar& hampar, int N, int l, MatrixView H, MatrixView w2mat,
           MatrixView w4mat, MatrixView w2w2barmat, Printout print);


// A family of scaled problems: the fit's Hamiltonian, or a constructed
// family in the tests.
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

// The fit's Hamiltonian as a family of scaled problems: every member is
// built afresh from the block's coefficients and solved by the given solver;
// the bent case's reference states are the columns of tbrack. A member is
// built as its band (hbldu3gen_band into `band`, 3 × dim doubles) and solved
// from it; at print level 3 and above it is built dense by sclham, whose
// trace lines and listing then show, into H and the work matrices. Both
// give the same eigenpairs bit for bit. Keeps references to hampar and
// solver, which must outlive it.
class HamiltonianFamily : public ScaledProblem {
 public:
  HamiltonianFamily(bool bent, const Hampar& hampar, int N, int l, MatrixView w2mat, MatrixView w4mat,
                    MatrixView w2w2barmat, MatrixView tbrack, double* band, BlockEigensolver& solver, Printout print)
      : hampar_(hampar), bent_(bent), N_(N), l_(l), dim_(block_dim(N, l)), w2mat_(w2mat), w4mat_(w4mat),
        w2w2barmat_(w2w2barmat), tbrack_(tbrack), band_(band), solver_(solver), print_(print) {}

  void solve(double f, MatrixView H, double* eigval) override;
  void project(MatrixView H, MatrixView out) override;
  double component(MatrixView H, int j, int i) override;

 private:
  const Hampar& hampar_;
  bool bent_;
  int N_, l_, dim_;
  MatrixView w2mat_, w4mat_, w2w2barmat_, tbrack_;
  double* band_;
  BlockEigensolver& solver_;
  Printout print_;
};

// C := Aᵀ·B over the dim × dim corners (dgemm).
void transpose_product(MatrixView A, MatrixView B, MatrixView C, int dim);

}  // namespace u3
