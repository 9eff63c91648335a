// The symmetric eigensolver of the fit's blocks.
//
// The fit needs, for every block it builds, all eigenvalues in ascending
// order and an orthonormal set of eigenvectors, one per column, in place of
// the matrix. The labels of the state assignment depend only on squared
// components and squared overlaps, and the chi-square only on eigenvalues, so
// any backward-stable solver will do; the QR iteration of dsyev is by far the
// slowest of them. The fit's Hamiltonians are banded (tridiagonal when
// P46 = P47 = 0, pentadiagonal otherwise), and so is −W², so the fast method
// takes the band width of the matrix from its builder and uses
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

// What the LAPACK routine that finished a decomposition reported: its name
// (upper case, as in the warnings) and its status info, 0 on success, > 0
// when it did not converge.
struct EigenStatus {
  const char* routine = "";
  int info = 0;
};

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
  //   a           in/out  on entry the matrix (its upper triangle); on return
  //                       eigenvector i in column i over the corner,
  //                       orthonormal when the routine converged.
  //   dim         in      1 <= dim <= the dimension given to reserve, dim <= a.ld().
  //   band_width  in      the farthest off-diagonal above the diagonal that
  //                       holds an element other than 0, as the matrix's
  //                       builder reports it: 0 or 1 (tridiagonal), 2
  //                       (pentadiagonal), 3 or more (anything wider).
  //   eigval      out     eigval[0 … dim − 1], ascending.
  // Returns the routine that finished and its info. A positive info (no
  // convergence) leaves the block as the routine left it; the caller decides
  // what to say, and the first such status since the last take_failure is
  // kept for it. A negative info is a fault of this code: a FatalError.
  EigenStatus solve(MatrixView a, int dim, int band_width, double* eigval);

  // The same decomposition of a matrix of band width 0, 1 or 2 given by its
  // diagonals, without a dense copy of it: the eigenvalues and eigenvectors
  // are those solve gives for the dense matrix with that band, bit for bit.
  //   d, e1, e2   in   d[k − 1] = (k, k), k = 1 … dim; e1[k − 1] = (k, k + 1),
  //                    k = 1 … dim − 1; e2[k − 1] = (k, k + 2),
  //                    k = 1 … dim − 2 (all of them read, whatever the width).
  //   dim         in   as in solve.
  //   band_width  in   0, 1 or 2, as the band's builder reports it; anything
  //                    wider is a FatalError.
  //   z           out  eigenvector i in column i of the dim × dim corner.
  //   eigval      out  eigval[0 … dim − 1], ascending.
  // Returns and keeps statuses as solve does.
  EigenStatus solve_band(const double* d, const double* e1, const double* e2, int dim, int band_width, MatrixView z,
                         double* eigval);

  // The first status with a positive info since the last call (routine ""
  // and info 0 when none), and forgets it.
  EigenStatus take_failure();

 private:
  // The diagonals of a band matrix.
  struct Band {
    const double *d, *e1, *e2;
  };

  // The info of a route: kept when positive, a FatalError when negative.
  EigenStatus finish(const char* routine, int info);

  // The dense routes: dsyev (method dsyev) or dsyevd, in place in a.
  EigenStatus solve_dense(MatrixView a, int dim, double* eigval);
  // The pentadiagonal routes: dsbtrd with Q in z, then dstedc on it; or
  // dsbtrd, dstemr and Q·Z into z. The second returns false, z untouched,
  // when dstemr does not succeed.
  EigenStatus solve_band_near_basis(const Band& b, int dim, MatrixView z, double* eigval);
  bool solve_band_spread(const Band& b, int dim, MatrixView z, double* eigval);
  void pack_band(const Band& b, int dim);

  EigenMethod method_;
  EigenvectorShape shape_ = EigenvectorShape::any;
  int capacity_ = 0;
  std::vector<double> work_;
  std::vector<int> iwork_;
  std::vector<double> band_;      // band storage of a pentadiagonal matrix, 3 × dim
  std::vector<double> band_in_;   // the diagonals solve takes out of a dense matrix, 3 × dim
  std::vector<double> offdiag_;   // off-diagonal of a tridiagonal matrix
  std::vector<double> diagonal_;  // its diagonal, for dstemr
  std::vector<int> support_;      // the supports of dstemr's eigenvectors, 2 × dim
  EigenStatus failure_;
};

}  // namespace u3
