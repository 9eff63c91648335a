// FCN calls MIGRAD needs on the standard test functions, per strategy, from
// the definition's start point with the default tolerance (EDM < 1e-4 UP),
// and the EDM and function value it ends with. The call limit is ten times
// the default 200 + 100 npar + 5 npar^2, so that the calls needed show even
// where the default limit would stop MIGRAD (marked in the last column).
#include <cstdio>

#include "minuit/core/migrad.hpp"
#include "minuit/core/starting_point.hpp"
#include "test_functions.hpp"

int main() {
  using namespace minuit;
  std::vector<testing::TestFunction> functions = testing::standard_functions();
  const testing::LinearLeastSquares lsq;
  functions.push_back({"linear least squares",
                       [lsq](std::span<const double> p) { return lsq.chi2(p); },
                       {0, 0, 0}, {0.1, 0.1, 0.1}, {{}, {}, {}}, {}, 0.0});
  std::printf("%-28s %8s %7s %11s %14s %11s %s\n", "function", "strategy", "calls", "EDM", "F", "status",
              "within default limit");
  for (const testing::TestFunction& t : functions) {
    for (int strategy = 0; strategy <= 2; ++strategy) {
      Tuning tuning;
      tuning.strategy = strategy;
      Objective f = Objective::of_external(t.f, t.limits);
      MinimumState s = starting_state(t.start, t.step, t.limits, tuning);
      const long n = static_cast<long>(t.start.size());
      const long default_limit = 200 + 100 * n + 5 * n * n;
      migrad(f, s, tuning, 10 * default_limit, 0.1, silent_report());
      std::printf("%-28s %8d %7ld %11.2e %14.6e %11s %s\n", t.name.c_str(), strategy, f.calls(), s.edm, s.fval,
                  std::string(status_word(s.status)).c_str(), f.calls() <= default_limit ? "yes" : "no");
    }
  }
  return 0;
}
