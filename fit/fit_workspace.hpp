// The storage of the chi-square evaluations of a run.
#pragma once

#include <vector>

#include "fit/block_solution.hpp"
#include "fit/experimental_levels.hpp"

namespace u3 {

struct FitWorkspace {
  explicit FitWorkspace(EigenMethod method = EigenMethod::fast) : block(method) {}

  // The work of the blocks, one after the other (block_solution.hpp).
  BlockWorkspace block;
  // Per evaluation: the experimental table, its offsets, the levels of one
  // block and their pairing (grown to the table before the block loop).
  std::vector<exp_level> exp_table;
  std::vector<int> lxpoin;
  std::vector<exp_level> sel_levels;
  std::vector<int> match;
};

}  // namespace u3
