#include "common/cores.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace u3 {
namespace {

// OMP_NUM_THREADS set for one scope, as a batch system sets it, and put
// back as it was.
class ThreadsWanted {
 public:
  explicit ThreadsWanted(const char* value) {
    if (const char* old = std::getenv("OMP_NUM_THREADS")) old_ = old;
    if (value) setenv("OMP_NUM_THREADS", value, 1);
    else unsetenv("OMP_NUM_THREADS");
  }
  ~ThreadsWanted() {
    if (old_) setenv("OMP_NUM_THREADS", old_->c_str(), 1);
    else unsetenv("OMP_NUM_THREADS");
  }

 private:
  std::optional<std::string> old_;
};

// One thread per core the process may run on; OMP_NUM_THREADS may ask for
// fewer, never for more, and a value that is not a whole number of at least
// one is no request.
TEST(ProgramThreads, OneACoreFewerWhenAsked) {
  const int cores = available_cores();
  ASSERT_GE(cores, 1);
  const std::string more = std::to_string(cores + 5);
  struct Case {
    const char* wanted;
    int threads;
  };
  const Case cases[] = {
      {nullptr, cores}, {"1", 1},      {"2", std::min(2, cores)}, {more.c_str(), cores},
      {"0", cores},     {"-3", cores}, {"2x", cores},            {"", cores},
  };
  for (const Case& c : cases) {
    const ThreadsWanted wanted(c.wanted);
    EXPECT_EQ(program_threads(), c.threads) << "OMP_NUM_THREADS " << (c.wanted ? c.wanted : "unset");
  }
}

// Every part runs once, whatever their number.
TEST(RunParts, EachPartOnce) {
  for (int parts : {1, 2, 5, 64}) {
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(parts));
    run_parts(parts, [&](int part) { ++runs[static_cast<std::size_t>(part)]; });
    for (int part = 0; part < parts; ++part)
      EXPECT_EQ(runs[static_cast<std::size_t>(part)], 1) << parts << " parts, part " << part;
  }
}

}  // namespace
}  // namespace u3
