// The inner minimisations of MINOS on Rosenbrock's function, whose profile
// in x is known in closed form.
#include <gtest/gtest.h>

#include "minuit/core/hesse.hpp"
#include "minuit/core/migrad.hpp"
#include "minuit/core/parabolic_errors.hpp"
#include "minuit/core/profile_minimum.hpp"
#include "minuit/core/starting_point.hpp"
#include "test_functions.hpp"

namespace minuit {
namespace {

using testing::sq;

// Rosenbrock's valley y = x^2: with x held, the profile is (1 - x)^2, and
// the matrix at the minimum predicts the valley only near it. The minimum
// comes with the matrix of HESSE, as MINOS gets it.
class RosenbrockProfile : public ::testing::Test {
 protected:
  RosenbrockProfile() : rosenbrock_(testing::standard_functions()[0]), f_(rosenbrock_.f, rosenbrock_.limits) {
    minimum_ = starting_state(rosenbrock_.start, rosenbrock_.step, rosenbrock_.limits, tuning_);
    EXPECT_TRUE(migrad(f_, minimum_, tuning_, 5000, 0.1, quiet_).converged);
    EXPECT_TRUE(hesse(f_, minimum_, tuning_, quiet_));
    update_errors(minimum_, f_.limits(), tuning_.up);
  }

  struct Point {
    ProfileValue value;
    long calls;
  };
  // The inner minimum at x = u + t sigma, and its calls.
  Point at(ProfileMinimum& profile, double t) {
    const long before = f_.calls();
    const double held[1] = {minimum_.x[0] + t * minimum_.werr[0]};
    const ProfileValue v = profile.at(held, 10000);
    EXPECT_EQ(v.status, ProfileStatus::Ok) << "at " << t << " sigma";
    EXPECT_NEAR(v.f, sq(1.0 - held[0]), 1e-3) << "at " << t << " sigma";
    return {v, f_.calls() - before};
  }
  ProfileMinimum profile() { return ProfileMinimum(f_, minimum_, {0}, tuning_, quiet_); }

  testing::TestFunction rosenbrock_;
  Objective f_;
  Tuning tuning_;
  Report quiet_;
  MinimumState minimum_;
};

// HESSE leaves gradient steps shrunk for accuracy at the minimum; the first
// inner minimisation must not spend gradient cycles growing them back, so
// it costs no more than a later one at a like distance.
TEST_F(RosenbrockProfile, TheFirstPointCostsNoMoreThanALaterOne) {
  ProfileMinimum p = profile();
  const Point first = at(p, 1.0);
  const Point later = at(p, 1.2);
  EXPECT_LE(first.calls, later.calls);
}

// A point far out made first must not become the start of one near the
// minimum: that one starts from the minimum, as if it came first.
TEST_F(RosenbrockProfile, AnInnerMinimisationStartsFromTheNearestInnerMinimum) {
  ProfileMinimum alone = profile();
  const Point near_alone = at(alone, 1.0);
  ProfileMinimum after_far = profile();
  at(after_far, 8.0);
  const Point near_after_far = at(after_far, 1.0);
  EXPECT_EQ(near_after_far.value.f, near_alone.value.f);
  EXPECT_EQ(near_after_far.calls, near_alone.calls);
}

}  // namespace
}  // namespace minuit
