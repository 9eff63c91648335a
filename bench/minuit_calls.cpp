// FCN calls MIGRAD needs on the standard test functions, per strategy, with
// the default tolerance (EDM < 1e-4 UP), and the EDM and function value it
// ends with. Each row is one MIGRAD command from the definition's start point.
#include <cstdio>

#include "minuit/migrad.hpp"
#include "minuit/starting_point.hpp"
#include "test_functions.hpp"

int main() {
  using namespace minuit;
  std::printf("%-28s %8s %8s %12s %14s %10s\n", "function", "strategy", "calls", "EDM", "F(min)", "status");
  for (const testing::TestFunction& t : testing::standard_functions()) {
    for (int strategy = 0; strategy <= 2; ++strategy) {
      Tuning tuning;
      tuning.strategy = strategy;
      Objective f = Objective::of_external(t.f, t.limits);
      MinimumState s = starting_state(t.start, t.step, t.limits, tuning);
      const long n = static_cast<long>(t.start.size());
      migrad(f, s, tuning, 200 + 100 * n + 5 * n * n, 0.1, silent_report());
      std::printf("%-28s %8d %8ld %12.2e %14.6e %10s\n", t.name.c_str(), strategy, f.calls(), s.edm, s.fval,
                  s.status.c_str());
    }
  }
  return 0;
}
