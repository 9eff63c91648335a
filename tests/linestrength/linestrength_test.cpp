// M² between two states: closed forms, scaling, an independent 113-bit
// computation, and the allocation messages.
#include "linestrength/linestrength.hpp"

#include <gtest/gtest.h>
#include <quadmath.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "algebra/block.hpp"
#include "common/run.hpp"
#include "linestrength/extended.hpp"
#include "tests/linestrength/state_files.hpp"

#if defined(__SANITIZE_ADDRESS__)
// The "Out of memory" test asks for more memory than any machine has; under
// AddressSanitizer such a request must fail as it does in a plain build
// instead of ending the test executable.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace u3 {
namespace {

constexpr long double kEps = std::numeric_limits<long double>::epsilon();

TEST(SquaredTransitionElement, OneComponentStatesGiveTwoCSquaredDSquared) {
  // (N, N) holds c, (N, N − 1) holds d; the one element is a(N − 1) = sqrt(2).
  const struct {
    int N;
    long double c, d;
  } cases[] = {{1, 1.0L, 1.0L}, {2, 0.6L, -0.8L}, {3, -1.0L, 0.3L}, {5, 2.5L, 1e-3L}, {10, 0.7L, 0.7L}};
  for (const auto& c : cases) {
    const long double m2 = squared_transition_element(c.N, c.N - 1, test::extended({c.c}), test::extended({c.d}));
    const long double want = 2 * c.c * c.c * c.d * c.d;
    EXPECT_LE(std::fabs(m2 - want), 8 * c.N * kEps * want) << "N=" << c.N;
  }
}

TEST(SquaredTransitionElement, NTwoGivesCSquaredTimesSqrt2QMinusPSquared) {
  // Lower (2, 0) holds p (n = 2) and q (n = 0), upper (2, 1) holds c (n = 1).
  const struct {
    long double p, q, c;
  } cases[] = {{0.3L, 0.7L, 0.5L}, {1.0L, 0.0L, 1.0L}, {0.0L, 1.0L, -1.0L}, {-0.6L, 0.8L, 2.0L}, {0.25L, -0.5L, 1e-5L}};
  for (const auto& c : cases) {
    const long double m2 = squared_transition_element(2, 0, test::extended({c.c}), test::extended({c.p, c.q}));
    const long double m = c.c * (std::sqrt(2.0L) * c.q - c.p);
    EXPECT_LE(std::fabs(m2 - m * m), 16 * kEps * m * m) << "p=" << double(c.p) << " q=" << double(c.q);
  }
}

ExtendedVector random_state(int dim, std::mt19937_64& rng) {
  std::uniform_real_distribution<long double> uniform(-1.0L, 1.0L);
  ExtendedVector s(dim);
  for (long double& c : s) c = uniform(rng);
  return s;
}

TEST(SquaredTransitionElement, DoublingOneStateMultipliesMSquaredByFourExactly) {
  std::mt19937_64 rng(7);
  for (auto [N, l] : {std::pair{2, 0}, {9, 4}, {50, 0}, {51, 2}, {199, 10}}) {
    const ExtendedVector upper = random_state(block_dim(N, l + 1), rng), lower = random_state(block_dim(N, l), rng);
    ExtendedVector upper2 = upper, lower2 = lower;
    for (long double& c : upper2) c *= 2;
    for (long double& c : lower2) c *= 2;
    const long double m2 = squared_transition_element(N, l, upper, lower);
    // Scaling by 2 is exact in every product and sum, so the bits follow.
    EXPECT_TRUE(test::same_bits(squared_transition_element(N, l, upper2, lower), 4 * m2)) << N << "," << l;
    EXPECT_TRUE(test::same_bits(squared_transition_element(N, l, upper, lower2), 4 * m2)) << N << "," << l;
  }
}

// The same sums in __float128 (113-bit significand) from the exact element
// formulas, as an independent reference.
__float128 reference_m(int N, int l, const ExtendedVector& upper, const ExtendedVector& lower) {
  __float128 m = 0;
  for (int r = 1; r <= block_dim(N, l + 1); ++r) {
    const int n_up = basis_n(N, l + 1, r);
    for (int k = 1; k <= block_dim(N, l); ++k) {
      const int n = basis_n(N, l, k);
      __float128 t = 0;
      if (n_up == n + 1) t = sqrtq(static_cast<__float128>(n + l + 2) * (N - n) / N);
      if (n_up == n - 1) t = -sqrtq(static_cast<__float128>(n - l) * (N - n + 1) / N);
      m += static_cast<__float128>(upper[r - 1]) * t * static_cast<__float128>(lower[k - 1]);
    }
  }
  return m;
}

TEST(SquaredTransitionElement, AgreesWithA113BitComputationTo1e18) {
  std::mt19937_64 rng(1234);
  const struct {
    const char* kind;
    int N, l;
  } cases[] = {{"random", 40, 3}, {"random", 199, 0}, {"random", 400, 1}, {"random", 601, 5}, {"random", 600, 0}};
  for (const auto& c : cases) {
    const ExtendedVector upper = random_state(block_dim(c.N, c.l + 1), rng);
    const ExtendedVector lower = random_state(block_dim(c.N, c.l), rng);
    const long double m2 = squared_transition_element(c.N, c.l, upper, lower);
    const __float128 m = reference_m(c.N, c.l, upper, lower), want = m * m;
    const __float128 relative = fabsq((static_cast<__float128>(m2) - want) / want);
    // About ten units of the extended type's rounding (2^-63 = 1.1e-19) for
    // sums of a few hundred terms; a detour through double would be off by
    // 1e-16 and more.
    EXPECT_LT(static_cast<double>(relative), 3e-18) << c.kind << " N=" << c.N << " l=" << c.l << " dim "
                                                     << upper.size() << ", M^2 = " << static_cast<double>(m2);
  }
}

TEST(AllocateExtended, SizesThatCannotBeHadEndTheRunWithTheirMessage) {
  const std::int64_t largest = PTRDIFF_MAX / static_cast<std::int64_t>(sizeof(long double));
  const struct {
    const char* fact;
    std::int64_t count;
    const char* message;
  } cases[] = {
      {"a negative count", -1, "Attempt to allocate negative amount of memory. Possible integer overflow"},
      {"a byte size beyond PTRDIFF_MAX", largest + 1,
       "Attempt to allocate negative amount of memory. Possible integer overflow"},
      {"a representable size no machine has", largest, "Out of memory"},
  };
  for (const auto& c : cases) {
    try {
      allocate_extended(c.count);
      ADD_FAILURE() << c.fact << ": allocated";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.fact;
    }
  }
  EXPECT_EQ(allocate_extended(3), test::extended({0.0L, 0.0L, 0.0L}));
  EXPECT_GE(reserve_extended(1 << 20).capacity(), std::size_t{1} << 20);
}

}  // namespace
}  // namespace u3
