// What the SET commands decide for the algorithms.
#pragma once

#include "minuit/core/precision.hpp"

namespace minuit {

struct Tuning {
  double up = 1.0;    // FCN change that defines one error (ERRORDEF)
  int strategy = 1;   // 0 economical … 2 careful
  Precision prec = Precision::machine();
};

}  // namespace minuit
