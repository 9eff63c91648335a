/*
 * Checks that the model Hamiltonian builders agree with one another and with exact spectra.
 * hbldu3mod writes a dense tridiagonal block and its W² matrix, model_tridiagonal gives the same
 * diagonal and upper off-diagonal, hamu3trid gives that diagonal with the off-diagonal negated,
 * and hbldu3gen_band builds it again from general_hampar's coefficients. DenseBlock puts the dense
 * form in a sentinel-filled buffer, so any element the builder does not write still holds the
 * sentinel. dsterf_levels and casimir_levels supply reference spectra for exact small blocks, for
 * the xi = 0 and xi = 1 limits, and for bit-for-bit comparisons with LAPACK's dense solver.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "algebra/block.hpp"
#include "common/lapack.hpp"
#include "algebra/hamiltonian.hpp"
#include "model/hampar.hpp"
#include "model/hamu3trid.hpp"
#include "model/hbldu3mod.hpp"
#include "tests/support.hpp"

namespace u3::model {
namespace {

// A dense block of the model built by hbldu3mod with leading dimension ld,
// every element outside the corner set to a sentinel.
struct DenseBlock {
  // Any element still equal to 7.25 after the build was never written by hbldu3mod.
  static constexpr double kSentinel = 7.25;
  int N, l, dim, ld;
  std::vector<double> H, w2;
  // H is ld rows by dim columns, column-major; extra_rows pads below the dim × dim corner, and w2
  // is a copy of H, so it has the same size and also starts as sentinels.
  DenseBlock(const Hampar& hampar, int N, int l, int extra_rows = 0)
      : N(N), l(l), dim(block_dim(N, l)), ld(dim + extra_rows),
        H(static_cast<std::size_t>(ld) * dim, kSentinel), w2(H) {
    // Both matrices are filled in place through views with leading dimension ld, so the builder
    // must stay inside the first dim rows of each column.
    hbldu3mod(hampar, N, l, view(), MatrixView(w2.data(), ld), testing_support::kQuiet);
  }
  MatrixView view() { return MatrixView(H.data(), ld); }
  // Indices are 1-based, as in the loops below, where h(k, k) matches d[k − 1].
  double operator()(int i, int j) { return view()(i, j); }
};

// Eigenvalues of a symmetric tridiagonal (d, e) by dsterf, ascending.
std::vector<double> dsterf_levels(std::vector<double> d, std::vector<double> e) {
  // d and e arrive by value, so the caller's vectors survive: dsterf overwrites d with the
  // eigenvalues and destroys e.
  int n = static_cast<int>(d.size()), info = 0;
  // Callers pass e with dim − 1 or dim elements; resizing to n makes the length uniform, and
  // dsterf reads only the first n − 1.
  e.resize(d.size());
  dsterf_(&n, d.data(), e.data(), &info);
  EXPECT_EQ(info, 0);
  return d;
}

// The W² eigenvalues w(w + 1) of the block, w = N, N − 2, … >= l, ascending.
std::vector<double> casimir_levels(int N, int l) {
  std::vector<double> w2;
  // w steps down by 2 from N while w >= l, which gives dim values; for N = 5, l = 1 that is w = 5,
  // 3, 1, so 30, 12, 2, and the sort turns the descending list into 2, 12, 30.
  for (int w = N; w >= l; w -= 2) w2.push_back(static_cast<double>(w) * (w + 1));
  std::sort(w2.begin(), w2.end());
  return w2;
}

TEST(Hbldu3mod, ExactSmallBlocks) {
  struct Case {
    const char* fact;
    int N, l;
    double a, b;  // hampar
    std::vector<double> column_major;
  };
  const double a = 0.7, b = 1.3, r8 = std::sqrt(8.0);
  // In the last case N = 4, l = 0 gives n = 4, 2, 0, so dim 3 and the diagonal 4a, 2a, 0, with
  // every off-diagonal element zero because hampar(2) = 0.
  const Case cases[] = {
      {"N=2 l=0: [[2a+4b, sqrt(8)b], [sqrt(8)b, 2b]]", 2, 0, a, b, {2 * a + 4 * b, r8 * b, r8 * b, 2 * b}},
      {"l = N: the single element is hampar(1)·l", 5, 5, a, b, {a * 5}},
      {"l = N - 1: the single element is hampar(1)·l", 5, 4, a, b, {a * 4}},
      {"N = 0: the single element is 0", 0, 0, a, b, {0.0}},
      {"hampar(2) = 0: diagonal hampar(1)·n", 4, 0, a, 0.0, {4 * a, 0, 0, 0, 2 * a, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // With no extra rows ld = dim, so H holds exactly dim² elements and compares element for
    // element with the column-major list.
    DenseBlock h({c.a, c.b}, c.N, c.l);
    ASSERT_EQ(h.H.size(), c.column_major.size()) << c.fact;
    for (std::size_t k = 0; k < h.H.size(); ++k) EXPECT_NEAR(h.H[k], c.column_major[k], 1e-14) << c.fact << " element " << k;
  }
}

TEST(Hbldu3mod, TridiagonalCornerOnlyAndW2Left) {
  const Hampar hampar = {0.3, -1.1};
  DenseBlock h(hampar, 13, 2, 3);  // dim 6 inside ld 9
  for (int j = 1; j <= h.dim; ++j) {
    // Rows run to ld, not dim, so the three padding rows of each column are inspected as well.
    for (int i = 1; i <= h.ld; ++i) {
      if (i > h.dim) {
        EXPECT_EQ(h(i, j), DenseBlock::kSentinel) << "rows below the corner are not touched";
      } else if (std::abs(i - j) > 1) {
        EXPECT_EQ(h(i, j), 0.0) << "H is tridiagonal: " << i << "," << j;
      } else {
        EXPECT_EQ(h(i, j), h(j, i)) << "H is symmetric";
      }
    }
    // w2 is read with the same leading dimension ld as H.
    const double w2_jj = MatrixView(h.w2.data(), h.ld)(j, j);
    EXPECT_EQ(w2_jj, w2_diagonal(13, 2, basis_n(13, 2, j))) << "w2mat holds W² after the call";
  }
  for (int k = 1; k < h.dim; ++k)
    EXPECT_EQ(h(k, k + 1), hampar[1] * w2_offdiag_magnitude(13, 2, basis_n(13, 2, k))) << "H(k, k+1) = +hampar(2)·s_k";
}

TEST(Hbldu3mod, ClosedFormLimits) {
  struct Case {
    const char* fact;
    int N, l;
    double eps, xi;
  };
  const Case cases[] = {
      {"xi = 0: levels eps·n", 12, 0, 1.7, 0.0},       {"xi = 0, odd N - l", 11, 2, -0.4, 0.0},
      {"xi = 1: levels of N(N+1) - W²", 12, 0, 1.0, 1.0}, {"xi = 1, l > 0", 21, 3, 2.5, 1.0},
      {"xi = 1, dim 1", 7, 6, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    // make_hampar gives (1 − xi)·eps and xi·eps/(N − 1), so xi = 0 leaves only the first term and
    // xi = 1 only the second.
    const Hampar hampar = make_hampar(c.N, c.eps, c.xi);
    const int dim = block_dim(c.N, c.l);
    std::vector<double> expected;
    if (c.xi == 0.0) {
      for (int i = 1; i <= dim; ++i) expected.push_back(c.eps * basis_n(c.N, c.l, i));
    } else {
      for (double w2 : casimir_levels(c.N, c.l))
        expected.push_back(c.eps / (c.N - 1) * (static_cast<double>(c.N) * (c.N + 1) - w2));
    }
    // A negative eps reverses the order of either formula, so the expectations are sorted to match
    // dsterf's ascending output.
    std::sort(expected.begin(), expected.end());
    std::vector<double> d(dim), e(dim);
    model_tridiagonal(hampar, c.N, c.l, d.data(), e.data());
    const std::vector<double> levels = dsterf_levels(d, e);
    // The tolerance is relative to each level, with 1 added so that levels near zero keep an
    // absolute floor of 1e-11.
    for (int i = 0; i < dim; ++i) EXPECT_NEAR(levels[i], expected[i], 1e-11 * (1 + std::abs(expected[i]))) << c.fact;
    // w = N makes N(N + 1) − w(w + 1) vanish, and when eps > 0 every other term is positive, so
    // that level is the lowest.
    if (c.xi == 1.0 && c.eps > 0) {
      EXPECT_NEAR(levels[0], 0.0, 1e-11) << c.fact << ": the state w = N has energy 0";
    }
  }
}

// dsytrd reduces a tridiagonal matrix to itself, so dsyev on the dense block
// is dsterf (job "N") or dsteqr with compz "I" (job "V") on its diagonal and
// upper off-diagonal: the programs rely on this to skip the dense matrix.
TEST(Hbldu3mod, DenseEigensolverEqualsTridiagonalSolversBitForBit) {
  struct Case {
    int N, l;
    double eps, xi;
  };
  const Case cases[] = {{2, 0, 1.0, 0.5}, {9, 1, 2.0, 0.3}, {60, 0, 1.0, 0.8}, {401, 2, -1.5, 0.55}, {150, 7, 1.0, 1.0}};
  for (const Case& c : cases) {
    const Hampar hampar = make_hampar(c.N, c.eps, c.xi);
    // Two extra rows make ld differ from dim, so dsyev is tested with lda > n.
    DenseBlock h(hampar, c.N, c.l, 2);
    int dim = h.dim, ld = h.ld, info = 0;
    std::vector<double> d(dim), e(dim);
    model_tridiagonal(hampar, c.N, c.l, d.data(), e.data());
    for (int k = 1; k <= dim; ++k) {
      // ASSERT_EQ, not NEAR: the two builders must agree to the last bit before the eigensolvers
      // are compared.
      ASSERT_EQ(d[k - 1], h(k, k)) << "the same diagonal as the dense block";
      if (k < dim) {
        ASSERT_EQ(e[k - 1], h(k, k + 1)) << "the same upper off-diagonal as the dense block";
      }
    }

    // 3·dim covers the 3·dim − 1 workspace that dsyev requires, and max(1, …) covers dim = 0.
    std::vector<double> dense = h.H, w_dense(dim), work(std::max(1, 3 * dim));
    int lwork = static_cast<int>(work.size());
    // The trailing 1, 1 are the hidden lengths of the two Fortran character arguments.
    dsyev_("N", "U", &dim, dense.data(), &ld, w_dense.data(), work.data(), &lwork, &info, 1, 1);
    // std::vector equality compares every eigenvalue exactly.
    EXPECT_EQ(dsterf_levels(d, e), w_dense) << "dsyev job N = dsterf, N=" << c.N << " l=" << c.l;

    // The first dsyev call overwrote dense, so the block is copied back before the call with
    // eigenvectors.
    dense = h.H;
    dsyev_("V", "U", &dim, dense.data(), &ld, w_dense.data(), work.data(), &lwork, &info, 1, 1);
    // z has leading dimension dim, while dense keeps ld; the comparison below reads each through
    // its own view. dsteqr needs max(1, 2·dim − 2) of workspace.
    std::vector<double> z(static_cast<std::size_t>(dim) * dim), steqr_work(std::max(1, 2 * dim - 2));
    // dsteqr overwrites its diagonal with the eigenvalues and destroys the off-diagonal, so it
    // works on copies and d, e stay intact.
    std::vector<double> w_tri = d, e_tri = e;
    dsteqr_("I", &dim, w_tri.data(), e_tri.data(), z.data(), &dim, steqr_work.data(), &info, 1);
    EXPECT_EQ(w_tri, w_dense) << "dsyev job V eigenvalues = dsteqr, N=" << c.N;
    int differing = 0;
    for (int j = 1; j <= dim; ++j)
      for (int i = 1; i <= dim; ++i) differing += MatrixView(z.data(), dim)(i, j) != MatrixView(dense.data(), ld)(i, j);
    // Every element must match exactly, signs included, so a sign flip in either solver counts as
    // a difference.
    EXPECT_EQ(differing, 0) << "dsyev job V eigenvectors = dsteqr compz I, signs included, N=" << c.N;
  }
}

TEST(Hamu3trid, SameDiagonalOppositeOffDiagonalSameLevels) {
  struct Case {
    int N, l;
    double eps, xi;
  };
  const Case cases[] = {{2, 0, 1.0, 0.5}, {10, 1, 1.0, 0.4}, {101, 0, -2.0, 0.9}, {8, 8, 1.0, 0.5}};
  for (const Case& c : cases) {
    const Hampar hampar = make_hampar(c.N, c.eps, c.xi);
    const int dim = block_dim(c.N, c.l);
    // haml starts at 99 so that the check below proves hamu3trid itself writes its last slot.
    std::vector<double> d(dim), e(dim), hamd(dim), haml(dim, 99.0);
    model_tridiagonal(hampar, c.N, c.l, d.data(), e.data());
    hamu3trid(hampar, c.N, c.l, hamd.data(), haml.data());
    EXPECT_EQ(hamd, d) << "the diagonal of hbldu3mod, bit for bit";
    // Only the first dim − 1 off-diagonal elements are compared; the last slot is checked
    // separately.
    for (int k = 0; k + 1 < dim; ++k) EXPECT_EQ(haml[k], -e[k]) << "off-diagonal of opposite sign";
    EXPECT_EQ(haml[dim - 1], 0.0) << "haml(dim) = 0";
    // Flipping the sign of every off-diagonal element is a similarity by a diagonal of ±1 signs,
    // and the levels must agree exactly.
    EXPECT_EQ(dsterf_levels(hamd, haml), dsterf_levels(d, e)) << "a ±1 similarity keeps the levels";
  }
}

// The model Hamiltonian as coefficients of the general one is the same
// matrix less the constant hampar[1]·N(N + 1) on its diagonal, built by the
// other builder.
TEST(GeneralHampar, GeneralBuilderGivesTheModelLessItsConstant) {
  struct Case {
    int N, l;
    double eps, xi;
  };
  const Case cases[] = {{2, 0, 1.0, 0.5}, {13, 1, 1.7, 0.3}, {40, 4, -2.0, 0.9}, {9, 9, 1.0, 1.0}};
  for (const Case& c : cases) {
    const Hampar hampar = make_hampar(c.N, c.eps, c.xi);
    const u3::Hampar general = general_hampar(hampar);
    // Only slots 0 and 3 of the general coefficients may be non-zero; every other slot must be
    // exactly 0.
    for (int k = 0; k < kHamparSlots; ++k) {
      if (k != 0 && k != 3) {
        EXPECT_EQ(general[k], 0.0) << kHamparNames[k] << " stays 0";
      }
    }
    const int dim = block_dim(c.N, c.l);
    // ge1 and ge2 start at zero, and only ge1 is compared with the model's off-diagonal.
    std::vector<double> d(dim), e(dim), gd(dim), ge1(dim, 0.0), ge2(dim, 0.0);
    model_tridiagonal(hampar, c.N, c.l, d.data(), e.data());
    // The expected return value is 1 when the block has more than one state and 0 for a single
    // state.
    EXPECT_EQ(hbldu3gen_band(general, c.N, c.l, gd.data(), ge1.data(), ge2.data()), dim > 1 ? 1 : 0);
    // N + 1.0 moves the product into double before it is formed.
    const double constant = hampar[1] * c.N * (c.N + 1.0);
    for (int k = 0; k < dim; ++k)
      EXPECT_NEAR(gd[k], d[k] - constant, 1e-12 * (std::abs(d[k]) + std::abs(constant))) << "N=" << c.N << " k=" << k;
    for (int k = 0; k + 1 < dim; ++k) EXPECT_NEAR(ge1[k], e[k], 1e-12 * std::abs(e[k])) << "N=" << c.N << " k=" << k;
  }
}

}  // namespace
}  // namespace u3::model
