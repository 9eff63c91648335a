/*
 * Builds the model's two coefficients from eps and xi, and places them in the general
 * Hamiltonian's coefficient array.
 */
#include "model/hampar.hpp"

namespace u3::model {

Hampar make_hampar(int N, double eps, double xi) {
  return {(1.0 - xi) * eps, xi * eps / static_cast<double>(N - 1)};
}

u3::Hampar general_hampar(const Hampar& hampar) {
  u3::Hampar general{};
  general[0] = hampar[0];
  general[3] = -hampar[1];
  return general;
}

}  // namespace u3::model
