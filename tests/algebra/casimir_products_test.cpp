/*
 * Checks the banded builders so32casbuild and so3so3barbuild against dense products of
 * so3casbuild's W2, against hand-worked small matrices, against W4's known spectrum, and against
 * their printouts at several print levels. Each test sizes Stored matrices by block_dim(N, l), and
 * indices run from 1.
 */
#include "algebra/casimir_products.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

#include "algebra/so3casbuild.hpp"
#include "common/lapack.hpp"
#include "common/print_level.hpp"
#include "tests/algebra/test_support.hpp"

namespace u3 {
namespace {

using namespace testing_support;

// The (N, l) blocks run from N = 0 to N = 101, with l from 0 up to N - 3.
const std::pair<int, int> kBlocks[] = {{0, 0}, {2, 0}, {3, 1}, {4, 0},  {5, 4},
                                       {9, 1}, {40, 0}, {41, 3}, {101, 2}, {60, 57}};

TEST(CasimirProducts, ClosedFormsAgreeWithDenseProducts) {
  for (auto [N, l] : kBlocks) {
    SCOPED_TRACE("N=" + std::to_string(N) + " l=" + std::to_string(l));
    const int dim = block_dim(N, l);
    Stored w2(dim), w2bar(dim), w4_dense(dim), mixed_dense(dim);
    so3casbuild(w2.view(), N, l, kQuiet);
    w2bar = w2;
    // W2bar keeps W2's diagonal and negates the first off-diagonal on both sides.
    for (int i = 1; i < dim; ++i) w2bar.at(i, i + 1) = w2bar.at(i + 1, i) = -w2(i, i + 1);
    // W4 is W2 squared. The mixed product is ½(W2 W2bar + W2bar W2), and the second call adds onto
    // the first (beta = 1).
    dense_product(1.0, w2, w2, 0.0, w4_dense);
    dense_product(0.5, w2, w2bar, 0.0, mixed_dense);
    dense_product(0.5, w2bar, w2, 1.0, mixed_dense);

    Stored w4(dim);
    so32casbuild(w2.view(), w4.view(), N, l, kQuiet);
    expect_band_matrix_near(w4, w4_dense, "W4");

    Stored w2_out(dim), w2bar_out(dim), mixed(dim);
    so3so3barbuild(w2_out.view(), w2bar_out.view(), mixed.view(), N, l, kQuiet);
    EXPECT_EQ(w2_out.data, w2.data) << "so3so3barbuild rebuilds W2 with the same elements as so3casbuild";
    EXPECT_EQ(w2bar_out.data, w2bar.data) << "W2bar is W2 with the off-diagonals negated";
    expect_band_matrix_near(mixed, mixed_dense, "mixed product");
    // For a tridiagonal W2 with diagonal d and off-diagonal b, the two halves at (i, i+1) are
    // ½(−d_i b_i + b_i d_{i+1}) and ½(d_i b_i − b_i d_{i+1}), which cancel.
    for (int i = 1; i < dim; ++i) EXPECT_EQ(mixed(i, i + 1), 0.0) << "first off-diagonal of P is exactly 0";
  }
}

TEST(CasimirProducts, KnownMatrices) {
  struct Case {
    const char* fact;
    int N, l;
    // Entry (i, j) sits at (i − 1) + (j − 1)·dim.
    std::vector<double> w4, mixed;  // column-major corners
  };
  const double r8 = std::sqrt(8.0), r32r48 = std::sqrt(32.0) * std::sqrt(48.0);
  const Case cases[] = {
      {"N=2 l=0: W4 = [[12, -6 sqrt8], [-6 sqrt8, 24]], P = diag(-4, 8)",
       2, 0, {12, -6 * r8, -6 * r8, 24}, {-4, 0, 0, 8}},
      {"N=4 l=0: P has diagonal -16, 116, 16 and P(1,3) = -sqrt32 sqrt48",
       4, 0, {}, {-16, 0, -r32r48, 0, 116, 0, -r32r48, 0, 16}},
      {"dim = 1 (l = N): W4 = P = (N(N+1))^2", 6, 6, {42.0 * 42}, {42.0 * 42}},
      {"dim = 1 (l = N - 1): W4 = P = (N(N+1))^2", 6, 5, {42.0 * 42}, {42.0 * 42}},
  };
  for (const Case& c : cases) {
    const int dim = block_dim(c.N, c.l);
    Stored w2(dim), w2bar(dim), w4(dim), mixed(dim);
    so3so3barbuild(w2.view(), w2bar.view(), mixed.view(), c.N, c.l, kQuiet);
    so32casbuild(w2.view(), w4.view(), c.N, c.l, kQuiet);
    for (int j = 1; j <= dim; ++j)
      for (int i = 1; i <= dim; ++i) {
        const std::size_t at = (i - 1) + static_cast<std::size_t>(j - 1) * dim;
        // An empty w4 means the case gives only the mixed product, as in N = 4.
        if (!c.w4.empty()) {
          // The tolerance is relative, plus 1e-12 absolute for entries that are 0.
          EXPECT_NEAR(w4(i, j), c.w4[at], 1e-12 * std::fabs(c.w4[at]) + 1e-12) << c.fact;
        }
        EXPECT_NEAR(mixed(i, j), c.mixed[at], 1e-12 * std::fabs(c.mixed[at]) + 1e-12) << c.fact;
      }
  }
}

TEST(CasimirProducts, EigenvaluesOfW4AreSquaresOfWTimesWPlusOne) {
  for (auto [N, l] : {std::pair{2, 0}, {9, 3}, {10, 4}, {41, 0}, {80, 1}}) {
    const int dim = block_dim(N, l);
    Stored w2(dim), w4(dim);
    so3casbuild(w2.view(), N, l, kQuiet);
    so32casbuild(w2.view(), w4.view(), N, l, kQuiet);
    const std::vector<double> w = eigenvalues(w4);
    const double top = std::pow(N * (N + 1.0), 2);
    for (int k = 0; k < dim; ++k) {
      // For N = 2, l = 0 (dim 2), w is 0 and then 2, giving eigenvalues 0 and 36. These match W4 =
      // [[12, −6√8], [−6√8, 24]], with trace 36 and determinant 0.
      const double wk = N - 2 * (dim - 1 - k);  // ascending eigenvalues: w from the smallest up
      // The tolerance scales with the largest eigenvalue, (N(N + 1))².
      EXPECT_NEAR(w[k], std::pow(wk * (wk + 1), 2), 1e-12 * top) << "N=" << N << " l=" << l << " k=" << k;
    }
  }
}

TEST(CasimirProducts, TraceLinesAtPrintLevel3) {
  Stored w2(2), w2bar(2), mixed(2), w4(2);
  EXPECT_EQ(printed_at(3, [&](Printout print) { so32casbuild(w2.view(), w4.view(), 2, 0, print); }),
            "SUBROUTINE SO32CASBUILD STARTS HERE\nSUBROUTINE SO32CASBUILD ENDS HERE\n");
  auto build_2_0 = [&](Printout print) { so3so3barbuild(w2.view(), w2bar.view(), mixed.view(), 2, 0, print); };
  EXPECT_EQ(printed_at(3, build_2_0), "SUBROUTINE SO3SO3BARBUILD STARTS HERE\nSUBROUTINE SO3SO3BARBUILD ENDS HERE\n");
  // At level 2 the builder prints nothing, not even the trace lines.
  EXPECT_EQ(printed_at(2, build_2_0), "");
}

TEST(CasimirProducts, ListingsAtPrintLevel5) {
  {
    // N = 2: the half product [[-2, -sqrt8], [sqrt8, 4]] by rows, then P by columns.
    Stored w2(2), w2bar(2), mixed(2);
    EXPECT_EQ(printed_at(5, [&](Printout print) { so3so3barbuild(w2.view(), w2bar.view(), mixed.view(), 2, 0, print); }),
              "SUBROUTINE SO3SO3BARBUILD STARTS HERE\n"
              "L =  0\n"
              "\n"
              "operator matrix (1)\n"
              "     -2.00000    -2.82843\n"
              "      2.82843     4.00000\n"
              "\n"
              "\n"
              "operator matrix\n"
              "     -4.00000     0.00000\n"
              "      0.00000     8.00000\n"
              "\n"
              "SUBROUTINE SO3SO3BARBUILD ENDS HERE\n");
  }
  {
    // A row of 12 values fills two lines of ten and two, each line starting with 1X.
    const int N = 60, l = 38, dim = block_dim(N, l);  // dim = 12, P(1, 1) > 10^6
    Stored w2(dim), w2bar(dim), mixed(dim);
    const std::string out =
        printed_at(5, [&](Printout print) { so3so3barbuild(w2.view(), w2bar.view(), mixed.view(), N, l, print); });
    // 16 is the length of "operator matrix\n". The first heading carries " (1)" and does not
    // match, so this lands on the first row of P.
    const std::size_t first = out.find("operator matrix\n") + 16;
    const std::string line1 = out.substr(first, out.find('\n', first) - first);
    // Each line is one leading blank (1X) and then fields 12 characters wide (F12.5).
    EXPECT_EQ(line1.size(), 1u + 10 * 12) << "ten values on a line";
    const std::size_t second = first + line1.size() + 1;
    EXPECT_EQ(out.substr(second, out.find('\n', second) - second).size(), 1u + 2 * 12) << "then the last two";
    // P(1, 1) exceeds 10^6, which overflows the F12.5 field.
    EXPECT_NE(out.find("************"), std::string::npos) << "values beyond F12.5 print as asterisks";
  }
}

}  // namespace
}  // namespace u3
