// The Hamiltonian the prediction tests share: bent, of water's kind (P11,
// P22, P23 and P46), on small blocks so that the tests stay quick.
#pragma once

#include "predict/levels.hpp"

namespace u3::test {

inline PredictionSetup bent_setup(int N, int lmax) {
  PredictionSetup s;
  s.bent = true;
  s.N = N;
  s.lmax = lmax;
  s.hampar[0] = 1500.0;   // P11
  s.hampar[2] = 10.0;     // P22
  s.hampar[3] = -38.0;    // P23
  s.hampar[12] = -0.002;  // P46
  return s;
}

}  // namespace u3::test
