// Runs whole command streams through the driver with an FCN that records
// every call it receives.
#pragma once

#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "minuit/minuit.hpp"

namespace minuit::testing {

struct RecordedCall {
  int iflag;
  int npar;
  std::vector<double> x;  // xval[0 .. 9]
};

struct Run {
  DriverResult result;
  std::string output;
  std::vector<RecordedCall> calls;

  std::vector<int> iflags() const {
    std::vector<int> v;
    for (const RecordedCall& c : calls) v.push_back(c.iflag);
    return v;
  }
  int count(int iflag) const {
    int n = 0;
    for (const RecordedCall& c : calls) n += c.iflag == iflag;
    return n;
  }
  bool printed(const std::string& text) const { return output.find(text) != std::string::npos; }
  // The last line of the output.
  std::string last_line() const {
    std::string s = output;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s.substr(s.rfind('\n') + 1);
  }
};

// f gets the 100 external values; grad (for IFLAG 2) may be filled by g.
using Function = std::function<double(std::span<const double>)>;
using GradientFn = std::function<void(std::span<const double>, std::span<double>)>;

inline Run run_stream(const std::string& input, const Function& f, const GradientFn& g = {}) {
  Run run;
  std::istringstream in(input);
  std::ostringstream out;
  const Fcn fcn = [&](int npar, std::span<double> grad, double& fval, std::span<const double> xval, int iflag,
                      const Futil&) {
    run.calls.push_back({iflag, npar, std::vector<double>(xval.begin(), xval.begin() + 10)});
    fval = f(xval);
    if (iflag == 2 && g) g(xval, grad);
  };
  run.result = run_driver(in, out, fcn, {});
  run.output = out.str();
  return run;
}

inline double parabola(std::span<const double> x) {
  return (x[0] - 1) * (x[0] - 1) + 4 * (x[1] + 2) * (x[1] + 2) + (x[2] - 3) * (x[2] - 3);
}

}  // namespace minuit::testing
