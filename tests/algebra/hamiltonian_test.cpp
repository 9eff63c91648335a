/*
 * Tests hbldu3gen, which fills the Hamiltonian of an (N, l) block from the fourteen coefficients
 * in hampar, and its band form hbldu3gen_band, which writes only the diagonal and two
 * off-diagonals. The fixture writes a Parameters map into hampar and builds into Stored matrices
 * wider than the block, so a write outside the corner shows as the sentinel. Results are checked
 * against hand-worked small matrices, a closed formula for one-state blocks, W² eigenvalues, a
 * dense product reference, the band form bit for bit, the work matrices left behind, the returned
 * band width and the printed trace.
 */
#include "algebra/hamiltonian.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "algebra/so3casbuild.hpp"
#include "tests/algebra/test_support.hpp"

namespace u3 {
namespace {

using namespace testing_support;

// Parameters by name, the rest zero.
enum Slot { P11 = 1, P21, P22, P23, P31, P32, P33, P41, P42, P43, P44, P45, P46, P47 };
using Parameters = std::map<Slot, double>;

// Every slot is non-zero and the magnitudes shrink by slot group, so each term contributes without
// the four-body terms swamping the rest.
const Parameters kMixed = {{P11, 0.7},   {P21, -1.3},   {P22, 0.25},  {P23, 1.1},  {P31, -0.05},
                           {P32, 0.3},   {P33, 0.02},   {P41, 1e-3},  {P42, -2e-3}, {P43, 5e-4},
                           {P44, -1e-3}, {P45, 2e-4},   {P46, 3e-5},  {P47, -4e-5}};

class Hamiltonian : public ::testing::Test {
 protected:
  // Zeroing first keeps a previous case's coefficients from leaking into the next one.
  void set(const Parameters& p) {
    hampar.fill(0.0);
    // Slots are numbered from 1, so slot s lands in hampar[s - 1].
    for (auto [slot, value] : p) hampar[slot - 1] = value;
  }

  // H of the block in wider storage, with its three work matrices.
  struct Built {
    explicit Built(int dim) : H(dim), w2(dim), w4(dim), mixed(dim) {}
    Stored H, w2, w4, mixed;
  };
  // Each call makes fresh matrices full of the sentinel, so every case starts from the same
  // untouched storage.
  Built build(int N, int l) const {
    Built b(block_dim(N, l));
    hbldu3gen(hampar, N, l, b.H.view(), b.w2.view(), b.w4.view(), b.mixed.view(), kQuiet);
    return b;
  }

  Hampar hampar{};
};

// Worked example: N=2 l=0 has n = 2, 0 and W2 = [[2, -√8], [-√8, 4]]. P11 = P23 = 1 adds diag(2,
// 0) to W2, giving [[4, -√8], [-√8, 4]].
TEST_F(Hamiltonian, KnownMatrices) {
  struct Case {
    const char* fact;
    int N, l;
    Parameters p;
    std::vector<double> column_major;
  };
  const double r8 = std::sqrt(8.0);
  const Case cases[] = {
      {"all fourteen zero: H = 0", 4, 0, {}, std::vector<double>(9, 0.0)},
      {"only P11 = 1: H = diag(n)", 5, 1, {{P11, 1}}, {5, 0, 0, 0, 3, 0, 0, 0, 1}},
      {"N=2 l=0, P11 = P23 = 1", 2, 0, {{P11, 1}, {P23, 1}}, {4, -r8, -r8, 4}},
      {"N=2 l=0, only P33 = 1", 2, 0, {{P33, 1}}, {8, -2 * r8, -2 * r8, 0}},
      {"N=2 l=0, only P45 = 1", 2, 0, {{P45, 1}}, {16, -4 * r8, -4 * r8, 0}},
      {"N=2 l=0, only P47 = 1", 2, 0, {{P47, 1}}, {-4, 0, 0, 8}},
      {"N=3 l=1, only P44 = 1: l^2 W2", 3, 1, {{P44, 1}}, {4, -4, -4, 10}},
      {"N=3 l=1, P22 = P32 = P42 = P43 = 1: l^2 + n l^2 + n^2 l^2 + l^4", 3, 1,
       {{P22, 1}, {P32, 1}, {P42, 1}, {P43, 1}}, {1 + 3 + 9 + 1, 0, 0, 1 + 1 + 1 + 1}},
      {"N=3 l=1, P21 = P31 = P41 = 1: n^2 + n^3 + n^4", 3, 1, {{P21, 1}, {P31, 1}, {P41, 1}},
       {9 + 27 + 81, 0, 0, 3}},
  };
  for (const Case& c : cases) {
    set(c.p);
    Built b = build(c.N, c.l);
    const int dim = b.H.dim;
    for (int j = 1; j <= dim; ++j)
      for (int i = 1; i <= dim; ++i) {
        // The expected values use leading dimension dim, while H is stored with ld = dim + 2, so
        // the index is rebuilt from (i, j).
        const double want = c.column_major[(i - 1) + (j - 1) * dim];
        // The tolerance is relative to the element, with an absolute floor of 1e-12 for zero
        // entries.
        EXPECT_NEAR(b.H(i, j), want, 1e-12 * (1 + std::fabs(want))) << c.fact << " at " << i << "," << j;
      }
  }
}

TEST_F(Hamiltonian, SingleStateBlockFormula) {
  // dim = 1: n_1 = l and W2 = N(N+1), so every term is a number.
  for (auto [N, l] : {std::pair{7, 7}, {7, 6}, {0, 0}, {3, 2}}) {
    set(kMixed);
    const auto P = [&](Slot s) { return hampar[s - 1]; };
    // N + 1.0 makes N(N+1) a double product, so the powers below don't overflow int.
    const double L = l, c = N * (N + 1.0);
    // P33 and P45 enter as n·W2 + W2·n, hence the factor 2. P47 enters as c² because W2bar equals
    // W2 when there are no off-diagonals.
    const double want = P(P11) * L + (P(P21) + P(P22)) * L * L + (P(P31) + P(P32)) * L * L * L +
                        (P(P41) + P(P42) + P(P43)) * L * L * L * L +
                        (P(P23) + 2 * P(P33) * L + P(P44) * L * L + 2 * P(P45) * L * L) * c +
                        (P(P46) + P(P47)) * c * c;
    // The tolerance is relative to the formula's value.
    EXPECT_NEAR(build(N, l).H(1, 1), want, 1e-13 * (1 + std::fabs(want))) << "N=" << N << " l=" << l;
  }
}

TEST_F(Hamiltonian, EigenvaluesOfTheCasimirTerms) {
  struct Case {
    const char* fact;
    Slot slot;
    int power;  // eigenvalues (w(w+1))^power
  };
  for (const Case& c : {Case{"only P23 = 1: eigenvalues w(w+1)", P23, 1},
                        Case{"only P46 = 1: eigenvalues (w(w+1))^2", P46, 2}}) {
    for (auto [N, l] : {std::pair{20, 2}, {31, 0}}) {
      set({{c.slot, 1.0}});
      Built b = build(N, l);
      const std::vector<double> w = eigenvalues(b.H);
      const int dim = b.H.dim;
      for (int k = 0; k < dim; ++k) {
        // Ascending eigenvalues pair with ascending w, so index k has w = N − 2(dim − 1 − k). For
        // N=20, l=2 (dim 10), k=0 gives w=2 and eigenvalue 6, and k=9 gives w=20.
        const double wk = N - 2 * (dim - 1 - k);
        // The tolerance scales with the largest eigenvalue, (N(N+1))^power.
        EXPECT_NEAR(w[k], std::pow(wk * (wk + 1), c.power), 1e-12 * std::pow(N * (N + 1.0), c.power)) << c.fact;
      }
    }
  }
}

// H of the block from dense operator matrices and dense products, term by
// term as the Hamiltonian is written: the reference for the element table.
Stored dense_reference(const Hampar& hampar, int N, int l) {
  const int dim = block_dim(N, l);
  Stored n(dim), w2(dim), w2bar(dim), n2(dim), H(dim);
  std::fill(n.data.begin(), n.data.end(), 0.0);
  // n is diagonal, holding each basis state's label, and zero elsewhere in the whole storage.
  for (int i = 1; i <= dim; ++i) n.at(i, i) = basis_n(N, l, i);
  so3casbuild(w2.view(), N, l, kQuiet);
  w2bar = w2;
  // W2bar is W2 with its off-diagonal elements negated.
  for (int i = 1; i < dim; ++i) w2bar.at(i, i + 1) = w2bar.at(i + 1, i) = -w2(i, i + 1);
  dense_product(1.0, n, n, 0.0, n2);
  // n3 and n4 are copies only to get sized storage; beta = 0 overwrites their corners.
  Stored n3 = n2, n4 = n2;
  dense_product(1.0, n2, n, 0.0, n3);
  dense_product(1.0, n2, n2, 0.0, n4);
  // The copy of n is already zero off the diagonal, so only the diagonal needs setting to 1.
  Stored id = n;
  for (int i = 1; i <= dim; ++i) id.at(i, i) = 1.0;
  const double l2 = static_cast<double>(l) * l;
  const auto P = [&](Slot s) { return hampar[s - 1]; };
  std::fill(H.data.begin(), H.data.end(), 0.0);
  auto add = [&](double c, const Stored& m) {
    // add runs over the whole storage, including sentinel entries outside the corner. Only the
    // corner of the result is compared.
    for (std::size_t k = 0; k < H.data.size(); ++k) H.data[k] += c * m.data[k];
  };
  add(P(P11), n);
  add(P(P21), n2);
  add(P(P22) * l2, id);
  add(P(P23), w2);
  add(P(P31), n3);
  add(P(P32) * l2, n);
  add(P(P41), n4);
  add(P(P42) * l2, n2);
  add(P(P43) * l2 * l2, id);
  add(P(P44) * l2, w2);
  Stored work = n;
  dense_product(1.0, n, w2, 0.0, work);
  // With beta = 1 the second product accumulates, giving the symmetric n·W2 + W2·n.
  dense_product(1.0, w2, n, 1.0, work);
  add(P(P33), work);
  dense_product(1.0, n2, w2, 0.0, work);
  dense_product(1.0, w2, n2, 1.0, work);
  add(P(P45), work);
  dense_product(1.0, w2, w2, 0.0, work);
  add(P(P46), work);
  dense_product(0.5, w2, w2bar, 0.0, work);
  // The P47 term is half the anticommutator of W2 and W2bar.
  dense_product(0.5, w2bar, w2, 1.0, work);
  add(P(P47), work);
  return H;
}

TEST_F(Hamiltonian, AgreesWithDenseOperatorProducts) {
  for (auto [N, l] : {std::pair{9, 1}, {12, 0}, {30, 3}, {7, 7}}) {
    set(kMixed);
    Built b = build(N, l);
    Stored want = dense_reference(hampar, N, l);
    double scale = 0;
    // The tolerance is relative to the largest element of the reference, since small elements
    // carry rounding from large products.
    for (double x : want.data) scale = std::max(scale, std::fabs(x));
    for (int j = 1; j <= b.H.dim; ++j)
      for (int i = 1; i <= b.H.dim; ++i)
        EXPECT_NEAR(b.H(i, j), want(i, j), 1e-13 * scale) << "N=" << N << " l=" << l << " at " << i << "," << j;
  }
}

TEST_F(Hamiltonian, BandFormIsTheDenseBandBitForBit) {
  const Parameters sets[] = {kMixed, {{P11, 1.5}, {P23, -0.75}, {P33, 0.1}, {P45, 1e-3}}, {{P46, 2.0}}, {}};
  for (const Parameters& p : sets) {
    for (auto [N, l] : {std::pair{0, 0}, {2, 0}, {4, 0}, {5, 0}, {15, 1}, {40, 0}}) {
      set(p);
      Built b = build(N, l);
      const int dim = b.H.dim;
      // Each array is one slot longer than the band needs and is filled with the sentinel. A write
      // past the last valid entry shows in the checks after the loop.
      std::vector<double> d(dim, kSentinel), e1(dim + 1, kSentinel), e2(dim + 2, kSentinel);
      hbldu3gen_band(hampar, N, l, d.data(), e1.data(), e2.data());
      for (int k = 1; k <= dim; ++k) {
        // Exact equality: the band form must compute each element with the same arithmetic as the
        // dense build.
        ASSERT_EQ(d[k - 1], b.H(k, k));
        if (k + 1 <= dim) {
          ASSERT_EQ(e1[k - 1], b.H(k, k + 1));
        }
        if (k + 2 <= dim) {
          ASSERT_EQ(e2[k - 1], b.H(k, k + 2));
        }
      }
      // For dim 1 and 2, max(…, 0) keeps the index valid while still checking that no entry was
      // written.
      EXPECT_EQ(e1[std::max(dim - 1, 0)], kSentinel) << "e1 holds dim - 1 values";
      EXPECT_EQ(e2[std::max(dim - 2, 0)], kSentinel) << "e2 holds dim - 2 values";
      // Dense H: symmetric, zero beyond the second off-diagonal, nothing written outside the corner.
      expect_band_matrix_near(b.H, b.H, "H");
      for (int j = 1; j <= dim; ++j)
        for (int i = 1; i <= dim; ++i) ASSERT_EQ(b.H(i, j), b.H(j, i));
    }
  }
}

TEST_F(Hamiltonian, WorkMatricesHoldWhatTheTermsLeft) {
  const int N = 9, l = 1, dim = block_dim(N, l);
  Stored w2(dim), w2bar(dim), mixed(dim), w4(dim), untouched(dim);
  // The three matrices are built directly as references. so32casbuild rewrites w2 as well as w4.
  so3so3barbuild(w2.view(), w2bar.view(), mixed.view(), N, l, kQuiet);
  so32casbuild(w2.view(), w4.view(), N, l, kQuiet);
  struct Case {
    const char* fact;
    Parameters p;
    const Stored& w4mat;
    const Stored& w2w2barmat;
  };
  // untouched is a fresh Stored, all sentinel. A NaN compares unequal to 0, so it selects its
  // term; -0.0 compares equal to 0, so its term is skipped.
  const Case cases[] = {
      {"P46 = P47 = 0: w4mat and w2w2barmat untouched", {{P23, 1}, {P33, 1}}, untouched, untouched},
      {"P47 only: w4mat holds W2bar, w2w2barmat P", {{P47, 1}}, w2bar, mixed},
      {"P46 only: w4mat holds W4", {{P46, 1}}, w4, untouched},
      {"P46 and P47: W4 replaces W2bar", {{P46, 1}, {P47, 1}}, w4, mixed},
      {"a NaN coefficient counts as non-zero", {{P46, std::nan("")}}, w4, untouched},
      {"-0.0 compares equal to 0 and is skipped", {{P47, -0.0}}, untouched, untouched},
  };
  for (const Case& c : cases) {
    set(c.p);
    Built b = build(N, l);
    EXPECT_EQ(b.w2.data, w2.data) << c.fact << ": w2mat holds W2";
    EXPECT_EQ(b.w4.data, c.w4mat.data) << c.fact;
    EXPECT_EQ(b.mixed.data, c.w2w2barmat.data) << c.fact;
  }
}

TEST_F(Hamiltonian, NonFiniteCoefficientsReachTheMatrix) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  set({{P47, nan}});
  Built b = build(4, 0);
  // NaN × 0 is NaN, so a zero element of the P47 term still turns the product NaN.
  EXPECT_TRUE(std::isnan(b.H(1, 2))) << "P47 times the zero first off-diagonal of P is built";
  EXPECT_TRUE(std::isnan(b.H(1, 3)));
  EXPECT_TRUE(std::isnan(b.H(2, 2)));
  set({{P23, std::numeric_limits<double>::infinity()}});
  b = build(4, 0);
  EXPECT_EQ(b.H(1, 1), std::numeric_limits<double>::infinity());
  EXPECT_EQ(b.H(1, 2), -std::numeric_limits<double>::infinity()) << "W2 off-diagonals are negative";
  // An exact 0 rather than inf × 0 = NaN shows that the second off-diagonal is never formed from
  // W2's zeros.
  EXPECT_EQ(b.H(1, 3), 0.0) << "P46 and P47 are zero: nothing on the second off-diagonal";
}

// The width is the number of non-zero off-diagonals that were built: 0 diagonal, 1 tridiagonal, 2
// pentadiagonal. It is capped by dim − 1.
TEST_F(Hamiltonian, ReportsTheBandWidthItBuilt) {
  struct Case {
    const char* fact;
    int N, l;
    Parameters p;
    int width;
  };
  const Case cases[] = {
      {"all zero: diagonal", 6, 0, {}, 0},
      {"diagonal terms only", 6, 0, {{P11, 1}, {P22, 2}, {P43, 3}}, 0},
      {"P23: tridiagonal", 6, 0, {{P23, 1}}, 1},
      {"P46: pentadiagonal", 6, 0, {{P46, 1}}, 2},
      {"P47: pentadiagonal, its first off-diagonal 0", 6, 0, {{P47, 1}}, 2},
      {"P46 = P47: the second off-diagonals cancel", 6, 0, {{P46, 1}, {P47, 1}}, 1},
      {"dim 2 has no second off-diagonal", 3, 1, {{P46, 1}}, 1},
      {"dim 1 has no off-diagonal", 4, 4, kMixed, 0},
      {"a NaN counts as non-zero", 6, 0, {{P46, std::nan("")}}, 2},
  };
  for (const Case& c : cases) {
    set(c.p);
    // Built is made directly because the test needs hbldu3gen's return value.
    Built b(block_dim(c.N, c.l));
    EXPECT_EQ(hbldu3gen(hampar, c.N, c.l, b.H.view(), b.w2.view(), b.w4.view(), b.mixed.view(), kQuiet), c.width)
        << c.fact;
    const std::size_t dim = static_cast<std::size_t>(block_dim(c.N, c.l));
    // Here the band arrays have exactly dim entries each, with no sentinel slot.
    std::vector<double> d(dim), e1(dim), e2(dim);
    EXPECT_EQ(hbldu3gen_band(hampar, c.N, c.l, d.data(), e1.data(), e2.data()), c.width) << c.fact << " (band form)";
  }
}

TEST_F(Hamiltonian, TraceLinesInCallOrder) {
  set({{P46, 1}, {P47, 1}});
  Stored H(3), w2(3), w4(3), mixed(3);
  // Every call reuses the same storage; block (4, 0) has dim 3.
  auto build_4_0 = [&](Printout print) { hbldu3gen(hampar, 4, 0, H.view(), w2.view(), w4.view(), mixed.view(), print); };
  // With P46 and P47 set, each helper build appears in this order between the outer start and end
  // lines.
  EXPECT_EQ(printed_at(3, build_4_0),
            "HAMILTONIAN BUILDING SUBROUTINE STARTS HERE\n"
            "SUBROUTINE SO3CASBUILD STARTS HERE\n"
            "SUBROUTINE SO3CASBUILD ENDS HERE\n"
            "SUBROUTINE SO3SO3BARBUILD STARTS HERE\n"
            "SUBROUTINE SO3SO3BARBUILD ENDS HERE\n"
            "SUBROUTINE SO32CASBUILD STARTS HERE\n"
            "SUBROUTINE SO32CASBUILD ENDS HERE\n"
            "HAMILTONIAN BUILDING SUBROUTINE ENDS HERE\n");
  set({});
  // With all coefficients zero and print level 2, the expected output is empty.
  EXPECT_EQ(printed_at(2, build_4_0), "");
}

// This is the N=2 l=0, P11 = P23 = 1 matrix from KnownMatrices. Only SO3CASBUILD is traced because
// P46 and P47 are zero.
TEST_F(Hamiltonian, ListingAtPrintLevel5) {
  set({{P11, 1}, {P23, 1}});
  Stored H(2), w2(2), w4(2), mixed(2);
  EXPECT_EQ(printed_at(5, [&](Printout print) { hbldu3gen(hampar, 2, 0, H.view(), w2.view(), w4.view(), mixed.view(), print); }),
            "HAMILTONIAN BUILDING SUBROUTINE STARTS HERE\n"
            "SUBROUTINE SO3CASBUILD STARTS HERE\n"
            "SUBROUTINE SO3CASBUILD ENDS HERE\n"
            "\n"
            "Hamiltonian matrix\n"
            "      4.00000    -2.82843\n"
            "     -2.82843     4.00000\n"
            "\n"
            "HAMILTONIAN BUILDING SUBROUTINE ENDS HERE\n");
}

}  // namespace
}  // namespace u3
