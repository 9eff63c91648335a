// The crossing search on made-up profiles F(a) - fmin = up g(1 + a), whose
// crossing of fmin + up is known.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "minuit/core/crossing_search.hpp"

namespace minuit {
namespace {

// The root of g(t) = 1 on (0, 10] by bisection, g rising.
double unit_root(const std::function<double(double)>& g) {
  double lo = 0.0, hi = 10.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (g(mid) < 1.0 ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

// A point within 0.01 UP of the level whose interpolated correction is small
// is taken, corrected: a parabola through the minimum takes one point even
// when it misses the level; skewed and quartic profiles keep a thousandth of
// the error with three.
TEST(CrossingSearch, FindsTheCrossingOfMadeUpProfilesToAThousandthOfTheError) {
  struct Case {
    const char* name;
    std::function<double(double t)> g;
    int most_points;  // inner minimisations allowed
  };
  const Case cases[] = {
      {"exact parabola", [](double t) { return t * t; }, 1},
      {"parabola 0.005 UP too steep", [](double t) { return 1.005 * t * t; }, 1},
      {"parabola missed by 0.005 UP", [](double t) { return t * t + 0.005; }, 1},
      {"skewed, steeper beyond", [](double t) { return (t * t + 0.6 * t * t * t) / 1.3; }, 3},
      {"skewed, flatter beyond", [](double t) { return 1.4 * t * t / (1.0 + 0.8 * t); }, 3},
      {"quartic", [](double t) { return 50.0 * t * t * t * t; }, 3},
      {"quartic with a quadratic tail", [](double t) { return 0.05 * t * t + 20.0 * t * t * t * t; }, 3},
      // The first guess lands 0.019 UP above the level, where the parabola
      // through it moves a by less than 0.01 but misses these crossings by
      // three to five thousandths: not near enough to be taken.
      {"cubic, 0.019 UP above at the first guess", [](double t) { return 1.019 * t * t * t; }, 3},
      {"quartic, 0.019 UP above at the first guess", [](double t) { return 1.019 * t * t * t * t; }, 3},
  };
  const double fmin = 3.0;
  for (double up : {1.0, 0.5}) {
    for (const Case& c : cases) {
      int calls = 0;
      auto profile = [&](double a) {
        ++calls;
        return ProfileValue{ProfileStatus::Ok, fmin + up * c.g(1.0 + a)};
      };
      const CrossingResult r = crossing_search(profile, fmin, up, 100.0, false);
      const double t = unit_root(c.g);
      ASSERT_EQ(r.outcome, CrossingOutcome::Found) << c.name;
      EXPECT_NEAR(1.0 + r.a, t, 1e-3 * t) << c.name << ", UP " << up;
      EXPECT_EQ(r.points, calls) << c.name;
      EXPECT_LE(r.points, c.most_points) << c.name << ", UP " << up;
    }
  }
}

}  // namespace
}  // namespace minuit
