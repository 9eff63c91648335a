// Feeds the minimiser's data-driven driver a whole command stream from
// memory (title, parameter definitions in free and fixed format, commands),
// with a cheap objective: a bowl in the external parameters, quadratic near
// its minimum and bounded. The objective stops the run (by an exception,
// which the driver passes through) after a budget of calls, so that every
// input costs a bounded time whatever call limits it asks for. Checks: the
// run ends by itself with its termination line; FCN sees npar in 0 … 50,
// 100 external values and, unless the stream writes a number with an
// exponent of three digits, only finite ones.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "minuit/minuit.hpp"

namespace {

struct BudgetSpent {};
constexpr int kCallBudget = 3000;

// The objective: a quadratic bowl near its minimum at x_k = 0.1·(k mod 7),
// w·d² with d = x_k − 0.1·(k mod 7), levelling off at w·10¹² far from it
// (w·d²/(1 + 10⁻¹²·d²), written so that no intermediate overflows). Values
// stay far below the double range whatever parameters the stream gives.
double term(std::size_t k, double x) {
  const double d = x - 0.1 * static_cast<double>(k % 7), w = 1.0 + static_cast<double>(k % 3);
  return w / (1.0 / (d * d) + 1e-12);
}
double slope(std::size_t k, double x) {
  const double d = x - 0.1 * static_cast<double>(k % 7), w = 1.0 + static_cast<double>(k % 3);
  const double s = 1.0 + 1e-12 * d * d;
  return std::isfinite(s) ? 2.0 * w * d / (s * s) : 0.0;
}

// True when the text holds an exponent of three or more significant digits
// (1e308, 1D-310, 1E+0400): values, steps or limits near the ends of the
// double range, for which the minimiser's own arithmetic overflows (x ± step,
// upper − lower, f₊ + f₋ − 2f) and may hand FCN an infinity or a NaN.
bool has_extreme_exponent(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != 'e' && c != 'E' && c != 'd' && c != 'D') continue;
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    while (j < text.size() && text[j] == '0') ++j;
    std::size_t digits = 0;
    while (j + digits < text.size() && text[j + digits] >= '0' && text[j + digits] <= '9') ++digits;
    if (digits >= 3) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = u3_fuzz_text(data, size);
  const bool extreme = has_extreme_exponent(text);
  std::istringstream in(text);
  std::ostringstream out;
  int calls = 0;
  const minuit::Fcn fcn = [&](int npar, std::span<double> grad, double& fval, std::span<const double> x, int iflag,
                              const minuit::Futil&) {
    if (++calls > kCallBudget) throw BudgetSpent{};
    u3_fuzz_check(npar >= 0 && npar <= 50, "FCN called with npar outside 0 … 50");
    u3_fuzz_check(x.size() >= 100, "FCN given fewer than 100 external values");
    double f = 0;
    for (std::size_t k = 0; k < 100; ++k) {
      u3_fuzz_check(extreme || std::isfinite(x[k]), "FCN given a non-finite parameter");
      f += term(k, x[k]);  // NaN in, NaN out after an extreme stream
    }
    if (iflag == 2)
      for (std::size_t k = 0; k < grad.size() && k < 100; ++k) grad[k] = slope(k, x[k]);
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
