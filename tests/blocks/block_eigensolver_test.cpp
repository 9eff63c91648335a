#include "blocks/block_eigensolver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "algebra/hamiltonian.hpp"
#include "algebra/so3casbuild.hpp"
#include "common/lapack.hpp"
#include "common/run.hpp"
#include "blocks/state_assignment.hpp"
#include "tests/support.hpp"

namespace u3 {
namespace {

using testing_support::kQuiet;
using testing_support::stdout_of;

// A dense block matrix of its own storage (ld = dim + 1, so that the corner
// and the leading dimension differ), with the band width its maker gives.
struct Dense {
  explicit Dense(int dim, int width = 3) : dim(dim), ld(dim + 1), width(width), data(static_cast<std::size_t>(ld) * ld, 0.0) {}
  MatrixView view() { return MatrixView(data.data(), ld); }
  double& operator()(int i, int j) { return view()(i, j); }
  int dim, ld, width;
  std::vector<double> data;
};

struct Solved {
  std::vector<double> eigval;
  Dense vectors;
};

Solved solve_with(EigenMethod method, const Dense& matrix, EigenvectorShape shape = EigenvectorShape::any) {
  Solved s{std::vector<double>(matrix.dim), matrix};
  BlockEigensolver solver(method);
  solver.reserve(matrix.dim);
  solver.expect(shape);
  const EigenStatus status = solver.solve(s.vectors.view(), matrix.dim, matrix.width, s.eigval.data());
  EXPECT_EQ(status.info, 0) << status.routine;
  return s;
}

// The fit's Hamiltonian of the block (N, l) for the coefficients p.
Dense hamiltonian(int N, int l, const Hampar& p) {
  const int dim = block_dim(N, l);
  Dense H(dim), w2(dim), w4(dim), mixed(dim);
  H.width = hbldu3gen(p, N, l, H.view(), w2.view(), w4.view(), mixed.view(), kQuiet);
  return H;
}

double max_abs(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// Realistic coefficients of a bending fit (cm⁻¹): the terms shrink by orders
// of magnitude with the number of bodies.
constexpr Hampar kAllTerms = {600.0, -2.5, 3.0,  0.9,  0.01, -0.02, 0.015,
                                              1e-4,  2e-4, -1e-4, 3e-5, 2e-5,  1e-6,  -2e-6};
constexpr Hampar kNoFourBodyW = {600.0, -2.5, 3.0,  0.9,  0.01, -0.02, 0.015,
                                                 1e-4,  2e-4, -1e-4, 3e-5, 2e-5,  0.0,   0.0};
// A bent-case Hamiltonian: −W² dominant, small n̂ terms.
constexpr Hampar kBentTerms = {0.1,   -2e-4, 0.5,  -1.0, 1e-7,  -1e-5, 1e-7,
                                               1e-10, 2e-9,  -1e-6, 3e-6, 2e-11, 1e-7,  -2e-11};
constexpr Hampar kOnlyP47 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0};

TEST(BlockEigensolver, FastSolversAgreeWithDsyev) {
  struct Case {
    const char* fact;
    int N, l;
    Hampar p;
  };
  const Case cases[] = {
      {"dim 1", 7, 7, kAllTerms},
      {"dim 2, pentadiagonal terms present", 3, 1, kAllTerms},
      {"tridiagonal (dstedc), small", 12, 2, kNoFourBodyW},
      {"tridiagonal (dstedc), beyond its direct size", 160, 3, kNoFourBodyW},
      {"pentadiagonal", 14, 0, kAllTerms},
      {"pentadiagonal, larger", 150, 1, kAllTerms},
      {"pentadiagonal, W² dominant: states spread over the basis", 150, 0, kBentTerms},
      {"second off-diagonal only (P47)", 41, 0, kOnlyP47},
  };
  // Every band route (the expected shape chooses it) on every case.
  const std::pair<EigenvectorShape, const char*> shapes[] = {{EigenvectorShape::any, "dsbevd"},
                                                             {EigenvectorShape::near_basis, "dsbtrd + dstedc"},
                                                             {EigenvectorShape::spread, "dsbtrd + dstemr"}};
  for (const Case& c : cases) {
    const Dense H = hamiltonian(c.N, c.l, c.p);
    const Solved dense = solve_with(EigenMethod::dsyev, H);
    const int dim = H.dim;
    const double scale = std::max(1.0, max_abs(dense.eigval));
    for (const auto& [shape, route] : shapes) {
      const std::string what = std::string(c.fact) + ", " + route;
      const Solved fast = solve_with(EigenMethod::fast, H, shape);
      for (int i = 0; i < dim; ++i)
        EXPECT_NEAR(fast.eigval[i], dense.eigval[i], 1e-13 * scale * dim) << what << ": eigenvalue " << i;
      // Eigenvectors of well separated eigenvalues: equal up to the sign of
      // the whole vector.
      for (int i = 1; i <= dim; ++i) {
        const double gap = std::min(i > 1 ? dense.eigval[i - 1] - dense.eigval[i - 2] : INFINITY,
                                    i < dim ? dense.eigval[i] - dense.eigval[i - 1] : INFINITY);
        if (gap < 1e-6 * scale) continue;
        Dense fv = fast.vectors, dv = dense.vectors;
        double dot = 0;
        for (int j = 1; j <= dim; ++j) dot += fv(j, i) * dv(j, i);
        const double sign = dot < 0 ? -1.0 : 1.0;
        for (int j = 1; j <= dim; ++j)
          ASSERT_NEAR(fv(j, i), sign * dv(j, i), 1e-9) << what << ": component " << j << " of vector " << i;
      }
    }
  }
}

TEST(BlockEigensolver, BandFormGivesTheDenseResultBitForBit) {
  // The band as hbldu3gen_band gives it, solved into a matrix full of NaN:
  // every route must read the band alone and give what the dense solve
  // gives, bit for bit, signed zeros of a cancelled band included.
  struct Case {
    const char* fact;
    int N, l;
    Hampar p;
  };
  Hampar cancelled{};
  cancelled[3] = -1.0;
  cancelled[12] = cancelled[13] = 1.0;  // P46 = P47: the second off-diagonals cancel
  const Case cases[] = {
      {"dim 1", 7, 7, kAllTerms},
      {"dim 2", 3, 1, kAllTerms},
      {"diagonal", 30, 0, {600.0, -2.5, 3.0}},
      {"tridiagonal, beyond the direct size of dstedc", 70, 3, kNoFourBodyW},
      {"pentadiagonal", 70, 1, kAllTerms},
      {"pentadiagonal, states spread", 70, 0, kBentTerms},
      {"second off-diagonals cancelled", 40, 0, cancelled},
  };
  for (const Case& c : cases) {
    const Dense H = hamiltonian(c.N, c.l, c.p);
    const int dim = H.dim;
    std::vector<double> d(dim), e1(dim), e2(dim);
    ASSERT_EQ(hbldu3gen_band(c.p, c.N, c.l, d.data(), e1.data(), e2.data()), H.width) << c.fact;
    for (EigenMethod method : {EigenMethod::fast, EigenMethod::dsyev})
      for (EigenvectorShape shape : {EigenvectorShape::any, EigenvectorShape::near_basis, EigenvectorShape::spread}) {
        if (method == EigenMethod::dsyev && shape != EigenvectorShape::any) continue;  // one route whatever the shape
        const std::string what = std::string(c.fact) + (method == EigenMethod::dsyev ? ", dsyev" : ", fast") +
                                 ", shape " + std::to_string(static_cast<int>(shape));
        const Solved dense = solve_with(method, H, shape);
        BlockEigensolver solver(method);
        solver.reserve(dim);
        solver.expect(shape);
        Dense z(dim);
        std::fill(z.data.begin(), z.data.end(), NAN);
        std::vector<double> eigval(dim);
        EXPECT_EQ(solver.solve_band(d.data(), e1.data(), e2.data(), dim, H.width, z.view(), eigval.data()).info, 0)
            << what;
        EXPECT_EQ(eigval, dense.eigval) << what;
        Dense dv = dense.vectors;
        for (int j = 1; j <= dim; ++j)
          for (int i = 1; i <= dim; ++i) ASSERT_EQ(z(i, j), dv(i, j)) << what << ": component " << i << " of " << j;
      }
  }
  BlockEigensolver solver;
  solver.reserve(4);
  std::vector<double> band(4, 1.0), eigval(4);
  Dense z(4);
  EXPECT_THROW(solver.solve_band(band.data(), band.data(), band.data(), 4, 3, z.view(), eigval.data()), FatalError)
      << "wider than pentadiagonal has no diagonals form";
}

TEST(BlockEigensolver, DegenerateDiagonalBlocksKeepTheOrderOfDsyev) {
  // Diagonal blocks with equal elements (no mixing term at all): every
  // solver returns unit vectors, in the same order as dsyev, so the labels
  // read from them are the same.
  struct Case {
    const char* fact;
    std::vector<double> diagonal;
  };
  const Case cases[] = {
      {"zero block", std::vector<double>(40, 0.0)},
      {"three equal pairs", {5, 5, 1, 3, 1, 3}},
      {"ties beyond the direct size of dstedc", [] {
         std::vector<double> d(60);
         for (int i = 0; i < 60; ++i) d[i] = (i * 7) % 5;
         return d;
       }()},
  };
  for (const Case& c : cases) {
    const int dim = static_cast<int>(c.diagonal.size());
    Dense D(dim, 0);
    for (int i = 1; i <= dim; ++i) D(i, i) = c.diagonal[i - 1];
    const Solved fast = solve_with(EigenMethod::fast, D), dense = solve_with(EigenMethod::dsyev, D);
    EXPECT_EQ(fast.eigval, dense.eigval) << c.fact;
    Dense fv = fast.vectors, dv = dense.vectors;
    for (int i = 1; i <= dim; ++i)
      for (int j = 1; j <= dim; ++j)
        ASSERT_EQ(std::fabs(fv(j, i)), std::fabs(dv(j, i))) << c.fact << ": vector " << i << " component " << j;
  }
}

TEST(BlockEigensolver, WiderThanPentadiagonalUsesTheDenseSolver) {
  // A full symmetric matrix, said to be one.
  const int dim = 30;
  Dense A(dim);
  for (int j = 1; j <= dim; ++j)
    for (int i = 1; i <= j; ++i) A(i, j) = A(j, i) = std::sin(i * 1.3 + j * 0.7) + (i == j ? i : 0);
  const Solved fast = solve_with(EigenMethod::fast, A), dense = solve_with(EigenMethod::dsyev, A);
  for (int i = 0; i < dim; ++i) EXPECT_NEAR(fast.eigval[i], dense.eigval[i], 1e-12 * dim);
}

TEST(BlockEigensolver, RoutesReturnTheirStatusAndKeepTheFirstFailure) {
  // A NaN on the diagonal of a small block: no route converges.
  struct Case {
    EigenMethod method;
    int width;
    EigenvectorShape shape;
    const char* routine;
  };
  const Case cases[] = {
      {EigenMethod::fast, 1, EigenvectorShape::any, "DSTEDC"},
      {EigenMethod::fast, 2, EigenvectorShape::near_basis, "DSTEDC"},
      {EigenMethod::fast, 2, EigenvectorShape::spread, "DSBEVD"},
      {EigenMethod::fast, 2, EigenvectorShape::any, "DSBEVD"},
      {EigenMethod::fast, 3, EigenvectorShape::any, "DSYEVD"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.routine) + ", band width " + std::to_string(c.width);
    Dense A(5, c.width);
    for (int i = 1; i <= 5; ++i) {
      A(i, i) = i;
      if (i + 1 <= 5) A(i, i + 1) = A(i + 1, i) = 1.0;
      if (i + 2 <= 5 && c.width >= 2) A(i, i + 2) = A(i + 2, i) = 0.5;
    }
    const Dense good = A;
    A(2, 2) = NAN;
    BlockEigensolver solver(c.method);
    solver.reserve(5);
    solver.expect(c.shape);
    std::vector<double> eig(5);
    const EigenStatus failed = solver.solve(A.view(), 5, c.width, eig.data());
    EXPECT_STREQ(failed.routine, c.routine) << what;
    EXPECT_GT(failed.info, 0) << what;
    // A later success keeps the first failure until it is taken, once.
    Dense B = good;
    EXPECT_EQ(solver.solve(B.view(), 5, c.width, eig.data()).info, 0) << what;
    const EigenStatus kept = solver.take_failure();
    EXPECT_STREQ(kept.routine, c.routine) << what;
    EXPECT_EQ(kept.info, failed.info) << what;
    EXPECT_EQ(solver.take_failure().info, 0) << what << ": taken once";
  }
}

TEST(W2Eigenbases, ReferenceStatesAreW2EigenstatesInDescendingOrder) {
  // Column k of the basis of (N, l) is the eigenstate of W² with w = N − 2(k − 1);
  // the basis is kept per block and a repeated request returns the same one.
  for (EigenMethod method : {EigenMethod::fast, EigenMethod::dsyev}) {
    for (auto [N, l] : {std::pair{9, 1}, {40, 0}, {41, 6}}) {
      const int dim = block_dim(N, l);
      BlockEigensolver solver(method);
      solver.reserve(dim);
      W2Eigenbases bases;
      bases.prepare(N);
      std::vector<double> eig(dim), spare;
      const MatrixView T = bases.get(N, l, solver, eig.data(), spare, kQuiet);
      Dense w2(dim);
      so3casbuild(w2.view(), N, l, kQuiet);
      for (int k = 1; k <= dim; ++k) {
        const double w = N - 2 * (k - 1);
        // ‖W²·t_k − w(w+1)·t_k‖ small.
        double residual = 0;
        for (int i = 1; i <= dim; ++i) {
          double row = 0;
          for (int j = 1; j <= dim; ++j) row += w2(i, j) * T(j, k);
          residual = std::max(residual, std::fabs(row - w * (w + 1) * T(i, k)));
        }
        EXPECT_LT(residual, 1e-10 * N * N) << "N=" << N << " l=" << l << " k=" << k;
      }
      EXPECT_EQ(bases.get(N, l, solver, eig.data(), spare, kQuiet).data(), T.data()) << "kept, not recomputed";
      EXPECT_TRUE(spare.empty()) << "within the budget the spare is not used";
    }
  }
}

TEST(W2Eigenbases, BeyondTheBudgetTheCallersSpareServesEveryUse) {
  BlockEigensolver solver;
  solver.reserve(21);
  // Room for the basis of (40, 0) alone (21 × 21 doubles), whichever block
  // comes first.
  W2Eigenbases bases(21 * 21 * sizeof(double));
  bases.prepare(40);
  std::vector<double> eig(21), spare;
  const MatrixView beyond = bases.get(40, 2, solver, eig.data(), spare, kQuiet);
  EXPECT_EQ(beyond.data(), spare.data()) << "(40, 2) does not fit once (40, 0) has its room";
  const std::vector<double> first(spare.begin(), spare.begin() + 19 * 19);
  const MatrixView kept = bases.get(40, 0, solver, eig.data(), spare, kQuiet);
  EXPECT_NE(kept.data(), spare.data()) << "(40, 0) kept although met second";
  bases.get(40, 3, solver, eig.data(), spare, kQuiet);
  const std::string traced = stdout_of([&] { bases.get(40, 2, solver, eig.data(), spare, Printout(3)); });
  EXPECT_NE(traced.find("SO3CASBUILD"), std::string::npos) << "recomputed on every use";
  EXPECT_TRUE(std::equal(first.begin(), first.end(), spare.begin())) << "the same basis, bit for bit";
  EXPECT_EQ(bases.get(40, 0, solver, eig.data(), spare, kQuiet).data(), kept.data());
}

}  // namespace
}  // namespace u3
