#include "blocks/block_scheduler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace u3 {
namespace {

// One run of `count` blocks: each block solved once, in one of the slots,
// finished in order on the calling thread with the slot it was solved in,
// and its slot not given to another block before its finish.
struct Checked {
  std::vector<int> finished;
  std::vector<std::string> faults;
};

Checked run_checked(BlockScheduler& scheduler, int count, int slots, int throw_at = -1) {
  Checked c;
  std::vector<std::atomic<int>> solves(static_cast<std::size_t>(count));
  std::vector<int> in_slot(static_cast<std::size_t>(slots), -1);
  std::vector<long> work(static_cast<std::size_t>(count), 0);
  try {
    scheduler.run(
        count, slots,
        [&](int block, int slot) {
          ++solves[static_cast<std::size_t>(block)];
          if (slot < 0 || slot >= slots) throw std::logic_error("no such slot");
          in_slot[static_cast<std::size_t>(slot)] = block;
          // Uneven work, so that blocks end out of order.
          long sum = 0;
          for (long i = 0; i < 20000L * ((block * 7) % 5 + 1); ++i) sum += i % 3;
          work[static_cast<std::size_t>(block)] = sum;
          if (block == throw_at) throw std::runtime_error("block " + std::to_string(block));
        },
        [&](int block, int slot) {
          if (in_slot[static_cast<std::size_t>(slot)] != block)
            c.faults.push_back("slot of block " + std::to_string(block) + " reused before its finish");
          if (work[static_cast<std::size_t>(block)] == 0) c.faults.push_back("block " + std::to_string(block) + " unsolved");
          c.finished.push_back(block);
        });
  } catch (const std::runtime_error& e) {
    c.faults.push_back(std::string("thrown: ") + e.what());
  }
  for (int b = 0; b < count; ++b)
    if (solves[static_cast<std::size_t>(b)] > 1) c.faults.push_back("block " + std::to_string(b) + " solved twice");
  return c;
}

TEST(BlockScheduler, EveryBlockOnceInItsSlotFinishedInOrder) {
  struct Case {
    int threads, count, slots;
  };
  for (const Case k : {Case{1, 5, 1}, Case{2, 7, 2}, Case{2, 7, 3}, Case{8, 13, 8}, Case{3, 2, 3}, Case{4, 0, 4}}) {
    BlockScheduler scheduler(k.threads);
    // Twice on the same workers.
    for (int pass = 0; pass < 2; ++pass) {
      const Checked c = run_checked(scheduler, k.count, k.slots);
      const std::string fact = std::to_string(k.threads) + " threads, " + std::to_string(k.count) + " blocks, " +
                               std::to_string(k.slots) + " slots, pass " + std::to_string(pass);
      EXPECT_TRUE(c.faults.empty()) << fact << ": " << (c.faults.empty() ? "" : c.faults.front());
      std::vector<int> order(static_cast<std::size_t>(k.count));
      for (int b = 0; b < k.count; ++b) order[static_cast<std::size_t>(b)] = b;
      EXPECT_EQ(c.finished, order) << fact;
    }
  }
}

TEST(BlockScheduler, AFailedBlockIsThrownAtItsTurnAndTheWorkersServeOn) {
  // The blocks before it are finished, none after it; the next run of the
  // same scheduler completes.
  for (const int threads : {1, 2, 8}) {
    BlockScheduler scheduler(threads);
    const Checked failed = run_checked(scheduler, 9, threads, 4);
    ASSERT_FALSE(failed.faults.empty()) << threads;
    EXPECT_EQ(failed.faults.back(), "thrown: block 4") << threads;
    EXPECT_EQ(failed.finished, (std::vector<int>{0, 1, 2, 3})) << threads;
    const Checked again = run_checked(scheduler, 9, threads);
    EXPECT_TRUE(again.faults.empty()) << threads;
    EXPECT_EQ(again.finished.size(), 9u) << threads;
  }
}

}  // namespace
}  // namespace u3
