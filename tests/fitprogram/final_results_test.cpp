#include "fitprogram/final_results.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace u3 {
namespace {

bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

// A minimiser with the first `free` of the fourteen parameters variable and
// the others constant, no matrix.
class FreeParameters : public minuit::MinimizerView {
 public:
  explicit FreeParameters(int free) : free_(free) {}
  Parameter parameter(int k) const override {
    Parameter p;
    p.kind = k <= free_ ? ParameterKind::variable : ParameterKind::constant;
    p.internal = k <= free_ ? k : 0;
    p.error = k <= free_ ? 0.5 : 0.0;
    return p;
  }
  MinosErrors minos_errors(int) const override { return {}; }
  std::vector<double> covariance() const override { return {}; }
  Status status() const override {
    Status s;
    s.npari = free_;
    return s;
  }

 private:
  int free_;
};

// dof = n_data - n_free and chi2_per_dof = chi2 / dof, undefined (null in
// the file) when no degree of freedom is left.
TEST(CollectResults, DegreesOfFreedomAndTheReducedChiSquare) {
  struct Case {
    int n_data, free, dof;
    double chi2, per_dof;  // NaN: undefined
  };
  const Case cases[] = {{10, 3, 7, 21.0, 3.0}, {14, 14, 0, 2.0, NAN}, {2, 5, -3, 0.5, NAN}, {1, 0, 1, 4.5, 4.5}};
  const std::vector<double> xval(kHamparSlots, 0.0);
  for (const Case& c : cases) {
    Evaluation e;
    e.chi2 = c.chi2;
    e.number_data = c.n_data;
    e.final.emplace();
    const FitResults r = collect_results(e, xval, FreeParameters(c.free));
    EXPECT_EQ(r.n_free, c.free);
    EXPECT_EQ(r.dof, c.dof) << c.n_data << " data, " << c.free << " free";
    EXPECT_TRUE(same(r.chi2_per_dof, c.per_dof)) << c.n_data << " data, " << c.free << " free: " << r.chi2_per_dof;
    const std::string text = results_json(r);
    EXPECT_NE(text.find("\"dof\": " + std::to_string(c.dof) + ","), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace u3
