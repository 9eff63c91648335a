#include "model/hampar.hpp"

namespace u3::model {

std::array<double, 2> hampar{};

void set_hampar(int N, double eps, double xi) {
  hampar[0] = (1.0 - xi) * eps;
  hampar[1] = xi * eps / static_cast<double>(N - 1);
}

}  // namespace u3::model
