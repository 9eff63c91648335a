// The symmetric tridiagonal eigen-solvers of the model programs, and the sign
// that u3states gives its eigenvectors.
//
// Accuracy is stated in units of eps·‖T‖, eps = 2^-52 and ‖T‖ the largest
// |eigenvalue|; bench/model_solvers.sh measures it against an
// extended-precision reference.
#pragma once

#include "algebra/block.hpp"

namespace u3::model {

// tridiagonal_levels — every eigenvalue of a symmetric tridiagonal matrix T,
// ascending, each within about two eps‖T‖.
//
//   dim  in      the order, >= 1.
//   d    in/out  on entry the diagonal d[0 … dim − 1]; on return the
//                eigenvalues in ascending order.
//   e    in/out  dim elements: on entry the off-diagonal e[0 … dim − 2]
//                (e[dim − 1] is workspace); destroyed.
//
// dsterf finds all levels in O(dim²) at once, but its worst error grows with
// dim (some 40 eps‖T‖ at dim 3001); bisection alone (dstevx) stays within
// one but costs some fifty Sturm sweeps a level. Here dsterf runs from an
// origin inside the spectrum, where most of its levels on these blocks come
// out within 2 eps‖T‖; two Sturm counts a level (eight counts side by side,
// one sweep of T) prove each such level where it stands, and dlarrj bisects
// the others (typically 2-10 %) from brackets about them to a half-width of
// 2^-52·|level|. The levels are taken in runs of 64 by available_cores()
// threads as each is free. Like dstevx, it first scales T into the range
// where the squares of its elements neither overflow nor underflow, and
// scales the levels back. Should dsterf fail, dstevx bisects every level;
// should that fail too, it throws FatalError. Prints nothing.
void tridiagonal_levels(int dim, double* d, double* e);

// tridiagonal_eigenpairs — every eigenpair of a symmetric tridiagonal matrix T.
//
//   dim    in   the order, >= 1.
//   d, e   in   the diagonal d[0 … dim − 1] and off-diagonal e[0 … dim − 2];
//               not modified.
//   w      out  w[0 … dim − 1], the eigenvalues, ascending.
//   z      out  columns 1 … dim of z (z.ld() >= dim): the eigenvectors,
//               orthonormal, with the signs the solver left them.
//
// dstemr (MRRR): O(dim²) and no workspace beyond O(dim). At dim 3001 its
// residuals are within 25 eps‖T‖ and |ZᵀZ − I| within 2·dim·eps (LAPACK's
// own test passes below 30·dim·eps); divide and conquer (dstedc) is more
// orthogonal but slower on these blocks and needs a second dim² array.
// Should dstemr decline the matrix (a status it reports), dstevx (bisection
// and inverse iteration) computes the pairs instead. Prints nothing.
void tridiagonal_eigenpairs(int dim, const double* d, const double* e, double* w, MatrixView z);

// make_largest_component_positive — the sign of each of columns 1 … count
// of z (dim components) chosen so that its component of largest magnitude is
// positive, the lowest basis index winning a tie; every component that is
// zero becomes +0.0. Whatever signs a solver produced, the vectors leave it
// the same way.
void make_largest_component_positive(MatrixView z, int dim, int count);

// largest_component_sign — the factor ±1 that the rule above multiplies
// the vector c[0 … dim − 1] by; sign·c_i + 0.0 is then its component i.
double largest_component_sign(const double* c, int dim);

// check_converged — throws FatalError naming routine and its status when a
// LAPACK eigenvalue solver reports that it did not converge (info > 0), so
// that no level it left behind is printed as a result.
void check_converged(const char* routine, int info);

}  // namespace u3::model
