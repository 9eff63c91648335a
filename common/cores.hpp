// How many threads a program's parallel parts use, and how they run.
#pragma once

#include <system_error>
#include <thread>
#include <vector>

namespace u3 {

// The number of processors this process may run on (its affinity mask, so
// that a run pinned with taskset gets one), at least 1.
int available_cores();

// The threads a program's blocks run on: one per core this process may run
// on, fewer when OMP_NUM_THREADS asks for fewer (the variable batch systems
// and users already set).
int program_threads();

// Runs job(0) … job(parts − 1) side by side, part 0 on the calling thread
// and each other part on a thread of its own, and returns when all have
// ended. A part whose thread cannot be started runs on the calling thread
// after part 0. The jobs must not throw; each must touch only what no other
// part writes.
template <class Job>
void run_parts(int parts, const Job& job) {
  std::vector<std::thread> threads;
  threads.reserve(parts > 1 ? static_cast<std::size_t>(parts - 1) : 0);
  int started = 1;
  try {
    for (; started < parts; ++started) threads.emplace_back(job, started);
  } catch (const std::system_error&) {
    // Too many threads for the system now: the rest run here.
  }
  job(0);
  for (int part = started; part < parts; ++part) job(part);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace u3
