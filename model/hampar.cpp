#include "model/hampar.hpp"

namespace u3::model {

Hampar make_hampar(int N, double eps, double xi) {
  return {(1.0 - xi) * eps, xi * eps / static_cast<double>(N - 1)};
}

}  // namespace u3::model
