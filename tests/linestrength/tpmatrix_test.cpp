// tpmatrix and tplus_times: the dipole raising matrix in band form.
#include "linestrength/tpmatrix.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "algebra/block.hpp"
#include "tests/linestrength/state_files.hpp"

namespace u3 {
namespace {

// The epsilon of long double is the base of the ulp tolerances below.
constexpr long double kEps = std::numeric_limits<long double>::epsilon();

// The band is sized with the upper block (N, l + 1) as rows and the lower block (N, l) as columns
// before tpmatrix fills it.
TplusBand filled(int N, int l) {
  TplusBand T = make_tplus(block_dim(N, l + 1), block_dim(N, l));
  tpmatrix(T, block_dim(N, l), N, l);
  return T;
}

// Extended-precision rounding of a few operations.
void expect_close(long double got, long double want, const std::string& what, long double ulps = 8) {
  // The tolerance is relative to want, so a zero want would demand exact equality. That is why
  // zero elements are checked with EXPECT_EQ instead.
  EXPECT_LE(std::fabs(got - want), ulps * kEps * std::fabs(want)) << what << ": " << static_cast<double>(got);
}

// These values are worked by hand from the formulas of the next test. For N = 2, l = 0: b(2)² = (2
// − 0)(2 − 2 + 1)/2 = 1 and a(0)² = 2 · 2/2 = 2. For l = N − 1: a(N − 1)² = 2N · 1/N = 2.
TEST(Tpmatrix, TheSmallMatricesAreKnown) {
  const long double r2 = std::sqrt(2.0L), r43 = std::sqrt(4.0L / 3.0L);
  const struct {
    const char* fact;
    int N, l, rows, cols;
    std::vector<long double> column_major;
  } cases[] = {
      {"l = N - 1: T(1,1) = a(N - 1) = sqrt(2)", 1, 0, 1, 1, {r2}},
      {"l = N - 1: T(1,1) = a(N - 1) = sqrt(2)", 3, 2, 1, 1, {r2}},
      {"l = N - 1: T(1,1) = a(N - 1) = sqrt(2)", 7, 6, 1, 1, {r2}},
      {"N = 2, l = 0: b(2) = -1, a(0) = sqrt(2)", 2, 0, 1, 2, {-1.0L, r2}},
      {"N = 3, l = 0: a(2), b(2) = +-sqrt(4/3), a(0) = sqrt(2)", 3, 0, 2, 2, {r43, -r43, 0.0L, r2}},
  };
  for (const auto& c : cases) {
    const TplusBand T = filled(c.N, c.l);
    ASSERT_EQ(T.dim_up, c.rows) << c.fact;
    ASSERT_EQ(T.dim_low, c.cols) << c.fact;
    for (int k = 1; k <= c.cols; ++k)
      for (int r = 1; r <= c.rows; ++r) {
        // column_major lists each column from top to bottom. For N = 3, l = 0 this gives T(1,1) =
        // sqrt(4/3), T(2,1) = −sqrt(4/3), T(1,2) = 0 and T(2,2) = sqrt(2).
        const long double want = c.column_major[(r - 1) + (k - 1) * c.rows];
        if (want == 0.0L)
          EXPECT_EQ(T(r, k), 0.0L) << c.fact;
        else
          expect_close(T(r, k), want, c.fact);
      }
  }
}

// Every element of T⁺ between the blocks, located by the basis labels of
// both blocks: a(n)² = (n + l + 2)(N − n)/N towards n + 1, b(n)² =
// (n − l)(N − n + 1)/N towards n − 1 with b < 0, and 0 anywhere else.
TEST(Tpmatrix, EachColumnTakesNToNPlusOneAndNMinusOne) {
  const std::pair<int, int> blocks[] = {{1, 0},  {2, 0},  {2, 1},  {3, 0},  {3, 1},   {4, 0},    {4, 3},
                                        {9, 0},  {9, 3},  {10, 4}, {11, 0}, {40, 17}, {41, 0},   {64, 1}};
  for (auto [N, l] : blocks) {
    const TplusBand T = filled(N, l);
    ASSERT_EQ(T.dim_low, block_dim(N, l));
    ASSERT_EQ(T.dim_up, block_dim(N, l + 1));
    for (int k = 1; k <= T.dim_low; ++k) {
      // basis_n gives the n label of a basis vector, so each element is placed without relying on
      // how the band stores it.
      const int n = basis_n(N, l, k);
      int nonzero = 0;
      for (int r = 1; r <= T.dim_up; ++r) {
        const int n_up = basis_n(N, l + 1, r);
        const long double t = T(r, k);
        const std::string where = "N=" + std::to_string(N) + " l=" + std::to_string(l) + " (" + std::to_string(r) +
                                  "," + std::to_string(k) + ")";
        if (n_up == n + 1) {
          EXPECT_GT(t, 0.0L) << where;
          // The square is checked against the formula and the sign is checked separately. The
          // tolerance of 16N ulps widens as N grows.
          expect_close(t * t, static_cast<long double>(n + l + 2) * (N - n) / N, where, 16 * N);
          ++nonzero;
        } else if (n_up == n - 1) {
          EXPECT_LT(t, 0.0L) << where;
          expect_close(t * t, static_cast<long double>(n - l) * (N - n + 1) / N, where, 16 * N);
          ++nonzero;
        } else {
          EXPECT_EQ(t, 0.0L) << where;
        }
      }
      // n + 1 is in the upper block unless n = N, n − 1 unless n = l.
      EXPECT_EQ(nonzero, (n < N) + (n > l)) << "N=" << N << " l=" << l << " column " << k;
    }
  }
}

// The dense order of summation, zeros included, as the reference.
ExtendedVector dense_times(const TplusBand& T, const ExtendedVector& x) {
  ExtendedVector v(T.dim_up);
  for (int r = 1; r <= T.dim_up; ++r) {
    long double sum = 0.0L;
    // Products are added for k ascending from 1, zero elements included, starting from +0.
    for (int k = 1; k <= T.dim_low; ++k) sum += T(r, k) * x[k - 1];
    v[r - 1] = sum;
  }
  return v;
}

TEST(TplusTimes, TheBandGivesTheBitsOfTheDenseSum) {
  // A fixed seed gives the same vectors on every run.
  std::mt19937_64 rng(20240917);
  std::uniform_real_distribution<long double> uniform(-1.0L, 1.0L);
  const std::pair<int, int> blocks[] = {{2, 0}, {3, 0}, {5, 4}, {12, 3}, {13, 3}, {101, 0}, {100, 1}};
  for (auto [N, l] : blocks) {
    const TplusBand T = filled(N, l);
    // Random components, then the awkward ones: signed zeros, exact
    // cancellations, huge and tiny magnitudes.
    std::vector<ExtendedVector> xs;
    ExtendedVector x(T.dim_low);
    for (long double& c : x) c = uniform(rng);
    xs.push_back(x);
    // Every third component becomes −0 and the one after it +0, while the rest keep their random
    // values.
    for (std::size_t k = 0; k < x.size(); ++k) x[k] = k % 3 == 0 ? -0.0L : (k % 3 == 1 ? 0.0L : x[k]);
    xs.push_back(x);
    // Odd positions get huge magnitudes up to 1e4000 and even positions tiny negative ones down to
    // 1e-4000. Both are inside the extended range but outside double.
    for (std::size_t k = 0; k < x.size(); ++k) x[k] = (k % 2 ? 1e4000L : -1e-4000L) * uniform(rng);
    xs.push_back(x);
    // In an all −0 vector, the sign of each zero result depends on exactly which terms were added.
    xs.push_back(ExtendedVector(T.dim_low, -0.0L));
    for (const ExtendedVector& xi : xs) {
      // The check is same bits, not closeness: leaving out the band's zeros must change no bit of
      // any dense sum.
      const ExtendedVector band = tplus_times(T, xi), dense = dense_times(T, xi);
      ASSERT_EQ(band.size(), dense.size());
      for (std::size_t r = 0; r < band.size(); ++r)
        EXPECT_TRUE(test::same_bits(band[r], dense[r]))
            << "N=" << N << " l=" << l << " row " << r + 1 << ": " << static_cast<double>(band[r]) << " vs "
            << static_cast<double>(dense[r]);
    }
  }
}

// A band whose shape does not match the blocks raises std::invalid_argument, not the InputError
// raised for bad files.
TEST(Tpmatrix, AShapeThatDoesNotFitTheBlocksIsAProgrammingError) {
  TplusBand T = make_tplus(2, 2);
  EXPECT_THROW(tpmatrix(T, 2, 4, 0), std::invalid_argument) << "(4, 0) -> (4, 1) is 3 -> 2, not 2 -> 2";
  TplusBand U = make_tplus(0, 1);
  // With l = N there is no block (N, l + 1), so (3, 3) is refused.
  EXPECT_THROW(tpmatrix(U, 1, 3, 3), std::invalid_argument) << "no block (3, 4) above (3, 3)";
}

}  // namespace
}  // namespace u3
