// The symmetric eigensolver of the fit's blocks.
//
// The fit needs, for every block it builds, all eigenvalues in ascending
// order and an orthonormal set of eigenvectors, one per column, in place of
// the matrix. The labels of the state assignment depend only on squared
// components and squared overlaps, and the chi-square only on eigenvalues, so
// any backward-stable solver will do; the QR iteration of dsyev is by far the
// slowest of them. The fit's Hamiltonians are banded (tridiagonal when
// P46 = P47 = 0, pentadiagonal otherwise), and so is −W², so the fast method
// looks at the band width of the matrix it is given and uses
//   - dstedc (tridiagonal divide and conquer) for a tridiagonal matrix,
//   - for a pentadiagonal one, the band reduction dsbtrd followed by
//       dstedc on the reduction's Q, when the eigenvectors are expected near
//         the basis vectors: divide and conquer then deflates most of its
//         merges, and the product with Q is made only for the rest;
//       dstemr (MRRR) and one product with Q, when they are expected spread
//         over the basis: little deflates, and MRRR is the cheaper;
//       dsbevd (band divide and conquer) when nothing is expected;
//   - dsyevd (dense divide and conquer) for anything wider.
// Eigenvalues agree with dsyev's to rounding and the eigenvectors of simple
// eigenvalues differ from dsyev's at most by the sign of a whole vector,
// whatever the expectation: it only chooses the faster route.
// EigenMethod::dsyev keeps the dense QR iteration, for comparison.
#pragma once

#include <vector>

#include "algebra/block.hpp"

namespace u3 {

enum class EigenMethod { fast, dsyev };

// Where the eigenvectors of the matrices to come are expected: near the basis
// vectors (the linear case, whose labels are read from one dominant
// component in the block basis), spread over them (the bent case, whose
// states lie near the eigenstates of W²), or either.
enum class EigenvectorShape { any, near_basis, spread };

class BlockEigensolver {
 public:
  explicit BlockEigensolver(EigenMethod method = EigenMethod::fast) : method_(method) {}

  EigenMethod method() const { return method_; }

  // The expectation for the pentadiagonal matrices of the next solves; it
  // chooses among the band routes only.
  void expect(EigenvectorShape shape) { shape_ = shape; }

  // Sizes the work arrays for blocks of dimension up to max_dim (reallocates
  // when max_dim changes). Called when the fit's N changes, never inside the
  // per-block loop.
  void reserve(int max_dim);

  // Eigen-decomposition of the symmetric matrix in the dim × dim corner of a.
  //   a       in/out  on entry the matrix (its upper triangle, and the band
  //                   width read from it); on return eigenvector i in column i
  //                   over the corner, orthonormal.
  //   dim     in      1 <= dim <= the dimension given to reserve, dim <= a.ld().
  //   eigval  out     eigval[0 … dim − 1], ascending.
  // The status of the LAPACK routine is not examined: a block on which it
  // does not converge is used as the routine left it.
  void solve(MatrixView a, int dim, double* eigval);

 private:
  // Number of non-zero off-diagonals above the diagonal: 0, 1, 2, or 3 for
  // anything wider than pentadiagonal.
  static int band_width(MatrixView a, int dim);

  // The pentadiagonal routes: dsbtrd with Q in a, then dstedc on it; or
  // dsbtrd, dstemr and Q·Z into a. The second returns false, leaving a as
  // it came, when dstemr does not succeed.
  void solve_band_near_basis(MatrixView a, int dim, double* eigval);
  bool solve_band_spread(MatrixView a, int dim, double* eigval);
  void pack_band(MatrixView a, int dim);

  EigenMethod method_;
  EigenvectorShape shape_ = EigenvectorShape::any;
  int capacity_ = 0;
  std::vector<double> work_;
  std::vector<int> iwork_;
  std::vector<double> band_;      // band storage of a pentadiagonal matrix, 3 × dim
  std::vector<double> offdiag_;   // off-diagonal of a tridiagonal matrix
  std::vector<double> diagonal_;  // its diagonal, for dstemr
  std::vector<int> support_;      // the supports of dstemr's eigenvectors, 2 × dim
};

}  // namespace u3
