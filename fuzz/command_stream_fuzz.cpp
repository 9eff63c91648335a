// Feeds the minimiser's data-driven driver a whole command stream from
// memory (title, parameter definitions in free and fixed format, commands),
// with a cheap objective: a quadratic bowl in the external parameters. The
// objective stops the run (by an exception, which the driver passes through)
// after a budget of calls, so that every input costs a bounded time whatever
// call limits it asks for. Checks: the run ends by itself with its
// termination line, and the objective only ever sees finite parameters.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "minuit/minuit.hpp"

namespace {

struct BudgetSpent {};
constexpr int kCallBudget = 3000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(u3_fuzz_text(data, size));
  std::ostringstream out;
  int calls = 0;
  const minuit::Fcn fcn = [&](int npar, std::span<double> grad, double& fval, std::span<const double> x, int iflag,
                              const minuit::Futil&) {
    if (++calls > kCallBudget) throw BudgetSpent{};
    u3_fuzz_check(npar >= 0 && npar <= 50, "FCN called with npar outside 0 … 50");
    u3_fuzz_check(x.size() >= 100, "FCN given fewer than 100 external values");
    double f = 0;
    for (std::size_t k = 0; k < 100; ++k) {
      u3_fuzz_check(std::isfinite(x[k]), "FCN given a non-finite parameter");
      const double d = x[k] - 0.1 * static_cast<double>(k % 7);
      f += (1.0 + static_cast<double>(k % 3)) * d * d;
    }
    if (iflag == 2)
      for (std::size_t k = 0; k < grad.size() && k < 100; ++k)
        grad[k] = 2.0 * (1.0 + static_cast<double>(k % 3)) * (x[k] - 0.1 * static_cast<double>(k % 7));
    fval = f;
  };
  try {
    minuit::run_driver(in, out, fcn, {});
  } catch (const BudgetSpent&) {
    return 0;
  }
  const std::string printed = out.str();
  u3_fuzz_check(printed.find(" ..........MINUIT TERMINATED") != std::string::npos,
                "the run ended without its termination line");
  return 0;
}
