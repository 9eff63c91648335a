// The storage of the chi-square evaluations of a run.
#pragma once

#include <vector>

#include "fit/block_solution.hpp"
#include "fit/experimental_levels.hpp"
#include "fit/level_derivatives.hpp"

namespace u3 {

struct FitWorkspace {
  explicit FitWorkspace(EigenMethod method = EigenMethod::fast) : method(method) { blocks.emplace_back(method); }

  // The work of the blocks (block_solution.hpp): one workspace per block
  // solved at once. Block l always goes to blocks[l % blocks.size()], so
  // that the labels a block got last (the guesses of its next assignment)
  // are found where the serial evaluation keeps them.
  EigenMethod method;
  std::vector<BlockWorkspace> blocks;
  // Per evaluation: the experimental table, its offsets, the levels of one
  // block and their pairing (grown to the table before the block loop).
  std::vector<exp_level> exp_table;
  std::vector<int> lxpoin;
  std::vector<exp_level> sel_levels;
  std::vector<int> match;
  // The bands of ∂H/∂P of block l, kept while N stays (evaluations with
  // derivatives only).
  std::vector<OperatorBands> operator_bands;
};

}  // namespace u3
