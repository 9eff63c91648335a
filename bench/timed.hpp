// The clock of the model solver benchmarks.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>

namespace u3::bench {

struct Times {
  double cpu, wall;
};

// CPU seconds (every thread of the process) and wall seconds of one call.
inline Times timed(const std::function<void()>& call) {
  const auto w0 = std::chrono::steady_clock::now();
  const std::clock_t c0 = std::clock();
  call();
  const std::clock_t c1 = std::clock();
  const auto w1 = std::chrono::steady_clock::now();
  return {static_cast<double>(c1 - c0) / CLOCKS_PER_SEC, std::chrono::duration<double>(w1 - w0).count()};
}

}  // namespace u3::bench
