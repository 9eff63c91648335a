/*
 * Reuses the model's tridiagonal builder, then flips the off-diagonal's sign and zeroes its last
 * slot for the tridiagonal solvers.
 */
#include "model/hamu3trid.hpp"

#include "algebra/block.hpp"
#include "model/hbldu3mod.hpp"

namespace u3::model {

void hamu3trid(const Hampar& hampar, int N, int l, double* d, double* e) {
  const int dim = block_dim(N, l);
  model_tridiagonal(hampar, N, l, d, e);
  for (int k = 0; k + 1 < dim; ++k) e[k] = -e[k];
  e[dim - 1] = 0.0;
}

}  // namespace u3::model
