/*
 * Solves numbered blocks on worker threads started once in the constructor and on the calling
 * thread, while only the calling thread finishes them, in block order. All shared state (the
 * current Job, active_ and closing_) is guarded by mutex_, and every change to it is announced on
 * changed_. Workers and run both claim work through take and record results through solve_taken. A
 * slot is freed only after its block's finish.
 */
#include "blocks/block_scheduler.hpp"

#include <system_error>

namespace u3 {

BlockScheduler::BlockScheduler(int threads) {
  // Starts at 1 because the calling thread counts as one of the threads.
  for (int i = 1; i < threads; ++i) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // too many threads for the system now: fewer workers
    }
  }
}

BlockScheduler::~BlockScheduler() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so that a worker cannot miss it between checking its wait predicate and
    // going to sleep.
    closing_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool BlockScheduler::take(int& block, int& slot) {
  // active_ is false between runs, and stopped is set by close_job, so no block is started after a
  // failure.
  if (!active_ || job_.stopped || job_.next >= job_.count) return false;
  const int free = first_free_slot();
  if (free < 0) return false;
  block = job_.next++;
  slot = free;
  job_.slot_free[static_cast<std::size_t>(slot)] = 0;
  job_.slot_of[static_cast<std::size_t>(block)] = slot;
  ++job_.in_flight;
  return true;
}

int BlockScheduler::first_free_slot() const {
  for (int slot = 0; slot < job_.slots; ++slot)
    if (job_.slot_free[static_cast<std::size_t>(slot)]) return slot;
  return -1;
}

void BlockScheduler::solve_taken(std::unique_lock<std::mutex>& lock, int block, int slot) {
  // The reference stays valid outside the lock: close_job clears job_.solve only once in_flight is
  // back to 0.
  const std::function<void(int, int)>& solve = *job_.solve;
  lock.unlock();
  std::exception_ptr failure;
  try {
    solve(block, slot);
  } catch (...) {
    failure = std::current_exception();
  }
  lock.lock();
  // The exception is stored rather than thrown, so the worker thread survives; run rethrows it at
  // this block's turn.
  job_.failed[static_cast<std::size_t>(block)] = failure;
  job_.solved[static_cast<std::size_t>(block)] = 1;
  --job_.in_flight;
  changed_.notify_all();
}

void BlockScheduler::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    int block = 0, slot = 0;
    changed_.wait(lock, [&] { return closing_ || take(block, slot); });
    if (closing_) return;
    solve_taken(lock, block, slot);
  }
}

void BlockScheduler::run(int count, int slots, const std::function<void(int, int)>& solve,
                         const std::function<void(int, int)>& finish) {
  if (count <= 0) return;
  if (workers_.empty() || slots <= 1) {
    for (int block = 0; block < count; ++block) {
      solve(block, 0);
      finish(block, 0);
    }
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  job_ = Job{};
  job_.count = count;
  job_.solve = &solve;
  job_.slots = slots;
  job_.slot_free.assign(static_cast<std::size_t>(slots), 1);
  job_.slot_of.assign(static_cast<std::size_t>(count), -1);
  job_.solved.assign(static_cast<std::size_t>(count), 0);
  job_.failed.assign(static_cast<std::size_t>(count), nullptr);
  active_ = true;
  changed_.notify_all();

  // Ends the job once no block is in flight, so that no worker touches it
  // after run has returned.
  auto close_job = [&] {
    job_.stopped = true;
    changed_.wait(lock, [&] { return job_.in_flight == 0; });
    active_ = false;
    job_.solve = nullptr;
  };
  try {
    for (int next_finish = 0; next_finish < count;) {
      const std::size_t at = static_cast<std::size_t>(next_finish);
      if (job_.solved[at]) {
        const int slot = job_.slot_of[at];
        if (const std::exception_ptr failure = job_.failed[at]) std::rethrow_exception(failure);
        lock.unlock();
        finish(next_finish, slot);
        lock.lock();
        // The slot is freed only now, not when solving ends, because it holds the block's result
        // until finish has read it.
        job_.slot_free[static_cast<std::size_t>(slot)] = 1;
        ++next_finish;
        changed_.notify_all();
        continue;
      }
      // While the next block to finish is being solved, the calling thread
      // solves one of the blocks after it.
      int block = 0, slot = 0;
      // For example, with 3 slots and block 0 still being solved, the calling thread takes block 1
      // instead of idling.
      if (take(block, slot)) {
        solve_taken(lock, block, slot);
      } else {
        changed_.wait(lock, [&] {
          return job_.solved[at] != 0 || (job_.next < count && first_free_slot() >= 0);
        });
      }
    }
  } catch (...) {
    // An exception thrown by finish arrives with the lock released.
    if (!lock.owns_lock()) lock.lock();
    close_job();
    throw;
  }
  close_job();
}

}  // namespace u3
