/*
 * Checks the mapping between a parameter's external value and its internal angle theta for limited
 * and unlimited parameters. A value strictly inside its limits survives to_internal then
 * to_external unchanged, and is reported as Inside. A value on or beyond a limit comes back with a
 * hit code, theta set to the precision's limit angle, and an external value just inside the range.
 * dext_dint is compared against a numerical derivative. The last test checks the machine precision
 * values and the SET EPS rule that derives them.
 */
#include "minuit/core/limit_transform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace minuit {
namespace {

// Every test in this file uses the same machine precision, so the limit angles vlimlo and vlimhi
// it expects are the ones to_internal uses.
const Precision kPrec = Precision::machine();

TEST(LimitTransform, RoundTripsInsideTheLimits) {
  struct Case {
    const char* fact;
    Limits lim;
    double external;
  };
  const Case cases[] = {
      {"no limits: the identity", {false, 0, 0}, 3.5},
      {"midpoint maps to theta 0", {true, -1, 3}, 1.0},
      {"a value near the lower limit", {true, 0, 10}, 0.01},
      {"a value near the upper limit", {true, 0, 10}, 9.99},
      {"negative range", {true, -20, -10}, -12.5},
  };
  for (const Case& c : cases) {
    const InternalValue iv = to_internal(c.external, c.lim, kPrec);
    EXPECT_EQ(iv.hit, LimitHit::Inside) << c.fact;
    EXPECT_NEAR(to_external(iv.theta, c.lim), c.external, 1e-12 * (1 + std::abs(c.external))) << c.fact;
  }
  // The loop above allows a tolerance, so the midpoint case is checked again here for an exact
  // zero.
  EXPECT_EQ(to_internal(1.0, {true, -1, 3}, kPrec).theta, 0.0) << "midpoint maps to theta 0";
}

TEST(LimitTransform, ValuesOnOrBeyondALimitAreBroughtInside) {
  struct Case {
    const char* fact;
    double external;
    LimitHit hit;
    double theta;
  };
  const Limits lim{true, 0, 10};
  const Case cases[] = {
      {"exactly on the lower limit", 0.0, LimitHit::AtLower, kPrec.vlimlo},
      {"exactly on the upper limit", 10.0, LimitHit::AtUpper, kPrec.vlimhi},
      {"below the lower limit", -5.0, LimitHit::BroughtBackFromBelow, kPrec.vlimlo},
      {"above the upper limit", 12.0, LimitHit::BroughtBackFromAbove, kPrec.vlimhi},
  };
  for (const Case& c : cases) {
    const InternalValue iv = to_internal(c.external, lim, kPrec);
    EXPECT_EQ(iv.hit, c.hit) << c.fact;
    EXPECT_EQ(iv.theta, c.theta) << c.fact;
    EXPECT_GT(iv.external, 0.0) << c.fact << ": strictly inside";
    EXPECT_LT(iv.external, 10.0) << c.fact << ": strictly inside";
    // The test expects the brought-in value to sit (hi - lo)(1 - cos distnn)/2 from the nearer
    // limit, and it checks this on both sides at once by taking the smaller of the two distances.
    EXPECT_NEAR(std::min(iv.external, 10 - iv.external), 10 * (1 - std::cos(kPrec.distnn)) / 2, 1e-12) << c.fact;
  }
}

TEST(LimitTransform, DerivativeMatchesDifferenceQuotient) {
  const Limits lim{true, -2, 5};
  for (double theta : {-1.2, -0.3, 0.0, 0.7, 1.4}) {
    const double h = 1e-6;
    // A central difference with h = 1e-6 has an error of order h^2, about 1e-12, which is far
    // below the 1e-8 tolerance.
    const double numeric = (to_external(theta + h, lim) - to_external(theta - h, lim)) / (2 * h);
    EXPECT_NEAR(dext_dint(theta, lim), numeric, 1e-8) << "d(ext)/d(int) at theta " << theta;
  }
  EXPECT_EQ(dext_dint(0.3, {false, 0, 0}), 1.0) << "unlimited parameters use 1";
}

TEST(Precision, MachineValuesOfIeeeDouble) {
  EXPECT_EQ(kPrec.epsmac, std::ldexp(1.0, -50)) << "epsmac = 8 * 2^-53";
  EXPECT_DOUBLE_EQ(kPrec.epsma2, 2 * std::sqrt(kPrec.epsmac)) << "epsma2 = 2 sqrt(epsmac)";
  EXPECT_DOUBLE_EQ(kPrec.vlimhi, std::numbers::pi / 2 - 8 * std::sqrt(kPrec.epsma2));
  Precision p = kPrec;
  EXPECT_FALSE(p.set_epsmac(0.5)) << "SET EPS refuses values from 0.1 up";
  EXPECT_TRUE(p.set_epsmac(1e-10));
  // After SET EPS, epsma2 = sqrt(1e-10) = 1e-5, where the machine value above was 2 sqrt(epsmac).
  EXPECT_DOUBLE_EQ(p.epsma2, 1e-5) << "SET EPS: epsma2 = sqrt(epsmac) without the factor 2";
}

}  // namespace
}  // namespace minuit
