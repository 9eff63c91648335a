// The blocks of a run solved side by side on workers that live as long as
// the scheduler, and finished one after the other in block order.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace u3 {

// BlockScheduler — persistent workers for the blocks of every evaluation of
// a run. Blocks start in order, each on the first free thread and in the
// first free slot (a workspace of the caller's; what a block keeps for its
// next solution is the caller's per block, not per slot); the calling
// thread solves blocks too, and finishes each block as soon as it and
// every block before it are solved, so no block waits for a wave of others.
class BlockScheduler {
 public:
  // threads: how many blocks may be solved at once, the calling thread
  // included (threads − 1 workers are started; 1 starts none). A worker
  // that the system cannot start is done without.
  explicit BlockScheduler(int threads);
  ~BlockScheduler();
  BlockScheduler(const BlockScheduler&) = delete;
  BlockScheduler& operator=(const BlockScheduler&) = delete;

  // How many blocks may be solved at once.
  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // run — solves the blocks 0 … count − 1 and finishes them in order.
  //   count   in  the number of blocks.
  //   slots   in  how many blocks may be solved or waiting to be finished
  //               at once (the caller's workspaces), >= 1.
  //   solve   in  solve(block, slot), on any thread, in any free slot; two
  //               blocks in flight never share a slot.
  //   finish  in  finish(block, slot), on the calling thread, in block
  //               order, with the slot its block was solved in; the slot
  //               serves another block after it returns.
  // An exception from solve is rethrown at its block's turn, in place of
  // its finish; one from finish goes on as it is. Either way no further
  // block is started, and run returns or throws only when no block is in
  // flight. With one thread or one slot every block is solved and finished
  // on the calling thread, one after the other.
  void run(int count, int slots, const std::function<void(int, int)>& solve,
           const std::function<void(int, int)>& finish);

 private:
  // The blocks of the run in progress, under mutex_.
  struct Job {
    int count = 0;
    const std::function<void(int, int)>* solve = nullptr;
    int next = 0;       // the next block to start
    int in_flight = 0;  // started and not yet solved
    bool stopped = false;
    int slots = 1;
    std::vector<char> slot_free;
    std::vector<int> slot_of;  // the slot each started block was given
    std::vector<char> solved;
    std::vector<std::exception_ptr> failed;
  };

  // Takes the next block and a slot when both are there; false otherwise.
  bool take(int& block, int& slot);
  // The lowest free slot, or −1 when every slot is taken.
  int first_free_slot() const;
  // Solves a taken block outside the lock and records that it is solved.
  void solve_taken(std::unique_lock<std::mutex>& lock, int block, int slot);
  void work();

  std::mutex mutex_;
  std::condition_variable changed_;
  Job job_;
  bool active_ = false;
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace u3
