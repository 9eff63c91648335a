/*
 * Counts the processors from the affinity mask, falling back to hardware_concurrency, and lets
 * OMP_NUM_THREADS lower that count but not raise it.
 */
#include "common/cores.hpp"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace u3 {

int available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

int program_threads() {
  int threads = available_cores();
  if (const char* wanted = std::getenv("OMP_NUM_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(wanted, &end, 10);
    // Only a whole positive number is taken: "", "4x" or "0" leave the core count, and "64" on 8
    // cores gives 8.
    if (end != wanted && *end == '\0' && n >= 1) threads = static_cast<int>(std::min<long>(threads, n));
  }
  return threads;
}

}  // namespace u3
