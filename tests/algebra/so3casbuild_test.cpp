/*
 * Tests the block basis (block_dim and the labels from basis_n) and so3casbuild. so3casbuild
 * writes W² of an (N, l) block into the top-left dim × dim corner of a column-major view. The
 * tests check exact small matrices, that nothing outside the corner is written, that the
 * eigenvalues are w(w+1), and that so3cas_tridiagonal matches the dense matrix.
 */
#include "algebra/so3casbuild.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/lapack.hpp"
#include "tests/support.hpp"

namespace u3 {
namespace {

TEST(BlockBasis, DimensionAndLabels) {
  struct Case {
    int N, l, dim;
    std::vector<int> n;
  };
  // Labels fall by 2 down to l and keep l's parity, so (5, 0) and (4, 0) both give 4, 2, 0. The
  // large cases have empty lists, so only their dim and last label are checked.
  const Case cases[] = {
      {2, 0, 2, {2, 0}}, {3, 1, 2, {3, 1}}, {4, 0, 3, {4, 2, 0}}, {5, 0, 3, {4, 2, 0}},
      {3, 0, 2, {2, 0}}, {7, 7, 1, {7}},    {7, 6, 1, {6}},       {0, 0, 1, {0}},
      {6000, 0, 3001, {}}, {40000, 1, 20000, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(block_dim(c.N, c.l), c.dim) << c.N << "," << c.l;
    for (int i = 1; i <= static_cast<int>(c.n.size()); ++i) EXPECT_EQ(basis_n(c.N, c.l, i), c.n[i - 1]);
    EXPECT_EQ(basis_n(c.N, c.l, c.dim), c.l) << "the last basis state has n = l";
  }
}

// Dense W² of a block, the way the programs build it.
std::vector<double> w2_dense(int N, int l) {
  const int dim = block_dim(N, l);
  // The fill of 7 would show any corner element left unwritten. Here ld equals dim.
  std::vector<double> m(static_cast<std::size_t>(dim) * dim, 7.0);
  so3casbuild(MatrixView(m.data(), dim), N, l, testing_support::kQuiet);
  return m;
}

TEST(So3casbuild, ExactSmallMatrices) {
  struct Case {
    const char* fact;
    int N, l;
    std::vector<double> column_major;
  };
  const double r8 = std::sqrt(8.0), r32 = std::sqrt(32.0), r48 = std::sqrt(48.0);
  const Case cases[] = {
      {"N=2 l=0", 2, 0, {2, -r8, -r8, 4}},
      {"N=3 l=1", 3, 1, {4, -4, -4, 10}},
      {"N=4 l=0", 4, 0, {4, -r32, 0, -r32, 14, -r48, 0, -r48, 8}},
      {"l = N: the element is N(N+1)", 5, 5, {30}},
      {"l = N - 1: the element is N(N+1)", 5, 4, {30}},
      {"N = 0: the element is 0", 0, 0, {0}},
  };
  for (const Case& c : cases) {
    std::vector<double> m = w2_dense(c.N, c.l);
    ASSERT_EQ(m.size(), c.column_major.size()) << c.fact;
    for (std::size_t k = 0; k < m.size(); ++k) EXPECT_DOUBLE_EQ(m[k], c.column_major[k]) << c.fact << " element " << k;
  }
  EXPECT_NE(w2_dense(5, 0), w2_dense(4, 0)) << "same n list, but N enters every element";
}

TEST(So3casbuild, LeavesEverythingOutsideTheCornerAlone) {
  const int ld = 5;
  // ld 5 exceeds the dim of 3 for block (4, 0), so each column has two spare rows and there are
  // two spare columns.
  std::vector<double> m(ld * ld, 7.0);
  so3casbuild(MatrixView(m.data(), ld), 4, 0, testing_support::kQuiet);
  for (int j = 0; j < ld; ++j)
    for (int i = 0; i < ld; ++i)
      if (i >= 3 || j >= 3) {
        EXPECT_EQ(m[i + j * ld], 7.0);
      }
}

TEST(So3casbuild, EigenvaluesAreWTimesWPlusOne) {
  for (auto [N, l] : {std::pair{2, 0}, {9, 0}, {9, 3}, {10, 4}, {40, 1}, {41, 0}, {120, 7}}) {
    const int dim = block_dim(N, l);
    std::vector<double> m = w2_dense(N, l), w(dim), work(3 * dim);
    int lwork = 3 * dim, info = 0;
    // "N" asks for eigenvalues only. The trailing 1, 1 are the lengths of the two character
    // arguments.
    dsyev_("N", "U", &dim, m.data(), &dim, w.data(), work.data(), &lwork, &info, 1, 1);
    ASSERT_EQ(info, 0);
    // w = N, N − 2, … ≥ l, ascending eigenvalues mean descending index.
    for (int k = 0; k < dim; ++k) {
      const double wk = N - 2 * (dim - 1 - k);
      // The tolerance is relative to the largest eigenvalue, N(N+1).
      EXPECT_NEAR(w[k], wk * (wk + 1), 1e-9 * N * (N + 1.0)) << "N=" << N << " l=" << l << " k=" << k;
    }
  }
}

TEST(So3casbuild, TridiagonalFormHasTheSameElements) {
  const int N = 9, l = 1, dim = block_dim(N, l);
  std::vector<double> m = w2_dense(N, l), d(dim), e(dim - 1);
  so3cas_tridiagonal(N, l, d.data(), e.data());
  for (int i = 0; i < dim; ++i) EXPECT_EQ(d[i], m[i + i * dim]);
  // e[i] is compared with the upper off-diagonal element (i, i+1) in 0-based terms, which the
  // symmetric matrix also holds below the diagonal.
  for (int i = 0; i + 1 < dim; ++i) EXPECT_EQ(e[i], m[i + (i + 1) * dim]);
}

}  // namespace
}  // namespace u3
