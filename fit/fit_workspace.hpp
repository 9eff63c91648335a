// The storage of the chi-square evaluations of a run.
#pragma once

#include <memory>
#include <vector>

#include "blocks/block_scheduler.hpp"
#include "blocks/block_solution.hpp"
#include "fit/experimental_levels.hpp"
#include "blocks/operator_bands.hpp"

namespace u3 {

struct FitWorkspace {
  explicit FitWorkspace(EigenMethod method = EigenMethod::fast) : method(method) { blocks.emplace_back(method); }

  // The work of the blocks (block_solution.hpp): one workspace per block
  // solved at once, any block in any of them; what each block keeps for its
  // next solution (its labels, its W² eigenbasis) is in `memory`.
  EigenMethod method;
  std::vector<BlockWorkspace> blocks;
  BlockMemory memory;
  // The levels the last configuration's file held (read by chisqre), then
  // per evaluation the levels of one block and their pairing (grown to the
  // table before the block loop).
  FitLevels levels;
  std::vector<exp_level> sel_levels;

  // The workers of the run's evaluations, started at the first one and
  // kept while the thread count stays the same.
  BlockScheduler& scheduler(int threads) {
    if (!scheduler_ || scheduler_threads_ != threads) {
      scheduler_.reset();
      scheduler_ = std::make_unique<BlockScheduler>(threads);
      scheduler_threads_ = threads;
    }
    return *scheduler_;
  }
  std::vector<int> match;
  // The bands of ∂H/∂P of block l, kept while N stays (evaluations with
  // derivatives only).
  std::vector<OperatorBands> operator_bands;

 private:
  std::unique_ptr<BlockScheduler> scheduler_;
  int scheduler_threads_ = 0;
};

// prepare_blocks — the number of blocks an evaluation solves at once, each
// workspace of ws.blocks up to it prepared for N: the thread count, fewer
// when that many workspaces would take more than half the machine's memory.
// The block memory is prepared for N too. A block too large for the machine
// is a FatalError (BlockWorkspace::prepare).
int prepare_blocks(FitWorkspace& ws, int threads, int N);

}  // namespace u3
