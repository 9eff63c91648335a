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
  // solved at once. Block l always goes to blocks[l % blocks.size()], so
  // that the labels a block got last (the guesses of its next assignment)
  // are found where the serial evaluation keeps them.
  EigenMethod method;
  std::vector<BlockWorkspace> blocks;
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
// The number depends on N and the thread count only, so that block l keeps
// its workspace (l modulo the number) from one evaluation to the next. A
// block too large for the machine is a FatalError (BlockWorkspace::prepare).
int prepare_blocks(FitWorkspace& ws, int threads, int N);

}  // namespace u3
