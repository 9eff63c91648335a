#include "predict/level_class.hpp"

#include <gtest/gtest.h>

namespace u3 {
namespace {

// Fixtures of each kind. Linear, P11·n̂ alone: the lowest l = 1 level is
// n = 1 at exactly P11 above the ground state, so the sign of P11 decides.
// Bent, water's kind at N = 44: the coefficients that made the worked
// example's levels, and the mirror minimum of the same levels (P11 < 0),
// whose lowest K = 1 level lies below the ground state. Linear with an l²
// term (P22): the lowest l = 1 level, n = 1, lies at P11 + P22 against a
// ground state at 0, whatever the sign of P11 alone says, and a level at
// the ground state's energy is not above it.
TEST(LevelClass, OnFixturesOfEachKind) {
  struct Case {
    const char* what;
    bool bent;
    int N;
    double p11, p22, p23, p46;
    LevelClass expected;
  };
  const Case cases[] = {
      {"linear, P11 > 0", false, 10, 100.0, 0.0, 0.0, 0.0, LevelClass::physical},
      {"linear, P11 < 0", false, 10, -100.0, 0.0, 0.0, 0.0, LevelClass::unphysical},
      {"linear, P11 > 0 but P11 + P22 < 0", false, 10, 100.0, -150.0, 0.0, 0.0, LevelClass::unphysical},
      {"linear, l = 1 level at the ground state", false, 10, 100.0, -100.0, 0.0, 0.0, LevelClass::unphysical},
      {"bent, water's coefficients", true, 44, 460.0, 0.0, -13.0, 0.00107, LevelClass::physical},
      {"bent, the mirror minimum", true, 44, -466.41, 0.0, -13.0303, 0.00108173, LevelClass::unphysical},
  };
  for (const Case& c : cases) {
    Hampar h{};
    h[0] = c.p11;
    h[2] = c.p22;
    h[3] = c.p23;
    h[12] = c.p46;
    EXPECT_EQ(level_class(c.bent, c.N, h), c.expected) << c.what;
  }
  EXPECT_EQ(level_class_name(LevelClass::physical), "physical");
  EXPECT_EQ(level_class_name(LevelClass::unphysical), "unphysical");
}

}  // namespace
}  // namespace u3
