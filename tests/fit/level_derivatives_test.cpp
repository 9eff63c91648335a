#include "fit/level_derivatives.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "algebra/block.hpp"
#include "common/print_level.hpp"
#include "fit/chisqre.hpp"
#include "minuit/minuit.hpp"
#include "tests/fit/fit_test_support.hpp"
#include "tests/support.hpp"

namespace u3 {
namespace {

// ∂H/∂P_k is the operator of term k: <n̂> of a basis state is its n, and
// <W²> of the same state the diagonal element D of W².
TEST(OperatorExpectation, TermsOnBasisStatesAreTheirDiagonalElements) {
  const int N = 9, l = 1;
  const int dim = block_dim(N, l);
  for (int i = 1; i <= dim; ++i) {
    std::vector<double> psi(static_cast<std::size_t>(dim), 0.0);
    psi[static_cast<std::size_t>(i - 1)] = 1.0;
    const double n = basis_n(N, l, i);
    EXPECT_EQ(operator_expectation(0, N, l, psi), n);
    EXPECT_EQ(operator_expectation(1, N, l, psi), n * n);
    EXPECT_EQ(operator_expectation(2, N, l, psi), 1.0);
    EXPECT_EQ(operator_expectation(3, N, l, psi), w2_diagonal(N, l, basis_n(N, l, i)));
  }
}

// On a vector spread over the block, every band element counts: each
// expectation against ψᵀHψ with the dense H of the unit coefficient.
TEST(OperatorExpectation, AgreesWithTheDenseOperatorOnASpreadVector) {
  for (const auto& [N, l] : {std::pair{9, 1}, std::pair{8, 0}, std::pair{6, 6}}) {
    const int dim = block_dim(N, l);
    std::vector<double> psi(static_cast<std::size_t>(dim));
    for (int i = 0; i < dim; ++i) psi[static_cast<std::size_t>(i)] = std::sin(1.0 + 0.7 * i);
    const OperatorBands bands(N, l);
    const CoefficientGradient all = bands.expectations(psi);
    const std::size_t n2 = static_cast<std::size_t>(dim) * static_cast<std::size_t>(dim);
    std::vector<double> H(n2), w2(n2), w4(n2), mixed(n2);
    for (int k = 0; k < kHamparSlots; ++k) {
      Hampar unit{};
      unit[static_cast<std::size_t>(k)] = 1.0;
      hbldu3gen(unit, N, l, MatrixView(H.data(), dim), MatrixView(w2.data(), dim), MatrixView(w4.data(), dim),
                MatrixView(mixed.data(), dim), Printout(0));
      double dense = 0.0;
      for (int i = 0; i < dim; ++i)
        for (int j = 0; j < dim; ++j)
          dense += psi[static_cast<std::size_t>(i)] * H[static_cast<std::size_t>(i + j * dim)] *
                   psi[static_cast<std::size_t>(j)];
      EXPECT_NEAR(all[static_cast<std::size_t>(k)], dense, 1e-12 * (1.0 + std::fabs(dense)))
          << "N = " << N << " l = " << l << " P index " << k;
    }
  }
}

TEST(IsolatedLevel, GapsBelowTheThresholdMakeADegeneracy) {
  struct Case {
    const char* fact;
    std::vector<double> eigval;
    int j;
    bool isolated;
  };
  const Case cases[] = {
      {"well apart", {-1.0, 0.0, 2.0}, 1, true},
      {"a single level", {5.0}, 0, true},
      {"equal to the one below", {0.0, 1.0, 1.0}, 2, false},
      {"equal to the one above", {0.0, 1.0, 1.0}, 1, false},
      {"the first of an equal pair", {3.0, 3.0}, 0, false},
      {"a gap of 1e-6 of the scale", {0.0, 1000.0, 1000.001}, 1, true},
      {"a gap of 1e-9 of the scale", {0.0, 1000.0, 1000.000001}, 1, false},
      {"a NaN neighbour", {0.0, NAN}, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isolated_level(c.eigval, c.j), c.isolated) << c.fact;
}

using Parameters = std::array<double, kHamparSlots>;

// Every term present, in both cases, of sizes that suit N = 10.
constexpr Parameters kLinear = {640.0, -2.0, 2.0,  -1.8, 0.01, -0.02, 0.015,
                                1e-4,  2e-4, -1e-4, 3e-5, 2e-5,  1e-6,  -2e-6};
constexpr Parameters kBent = {1500.0, 1.0,  10.0, -38.0, 0.01,  -0.05, 0.02,
                              1e-4,   -2e-4, 1e-3, -1e-3, 5e-4, -0.002, 1e-3};

class FitDerivativesTest : public testing_support::InTempDir {
 protected:
  static void configure(bool bent, int n2, int lmax, bool eminl) {
    write_file("minuit_u3_fit.inp", std::string("&inp0 bent = ") + (bent ? "T" : "F") + ", dtfl = 'levels.dat' /\n" +
                                        "&inp1 n2 = " + std::to_string(n2) + ", lmax = " + std::to_string(lmax) +
                                        ", vmax = 100, eminl = " + (eminl ? "T" : "F") + " /\n&inp2 iprint = -1 /\n");
  }
  // Four levels of each block l = 0 … 2 of N = 10 with the given energies
  // (in order) and uncertainties 0.05 … 0.2; the lowest of block 0 has
  // uncertainty 0 (the reference, not fitted).
  static void write_levels(bool bent, const std::vector<double>& energies) {
    std::ostringstream text;
    text << 12 << "\n";
    std::size_t at = 0;
    for (int l = 0; l <= 2; ++l)
      for (int v = 0; v < 4; ++v) {
        const double error = l == 0 && v == 0 ? 0.0 : 0.05 * (1 + (v + l) % 4);
        text.precision(17);
        text << (at < energies.size() ? energies[at] : 0.0) << " " << error << " " << (bent ? v : l + 2 * v) << " "
             << l << "\n";
        ++at;
      }
    write_file("levels.dat", text.str());
  }
  static FitDerivatives evaluate(const Parameters& p, double* chi2 = nullptr) {
    FitContext context;
    FitDerivatives d;
    testing_support::capture([&] {
      const double c = chisqre_with_derivatives(p, 4, 0, context, d).chi2;
      if (chi2) *chi2 = c;
    });
    return d;
  }
  static double chi2_at(const Parameters& p) {
    FitContext context;
    double c = 0.0;
    testing_support::capture([&] { c = chisqre(p, 4, 0, context).chi2; });
    return c;
  }
  // Levels made from the Hamiltonian p itself, each moved by about its
  // uncertainty, so that every residual is of order 1.
  static void levels_near(bool bent, const Parameters& p) {
    write_levels(bent, {});
    std::vector<double> energies;
    // With every level at 0 and σ the residual is E/σ: E = σ·residual.
    const FitDerivatives at_zero = evaluate(p);
    std::size_t i = 0;
    for (int l = 0; l <= 2; ++l)
      for (int v = 0; v < 4; ++v) {
        if (l == 0 && v == 0) {
          energies.push_back(0.0);
          continue;
        }
        const double error = 0.05 * (1 + (v + l) % 4);
        energies.push_back(at_zero.levels[i].residual * error + error * std::cos(3.0 * static_cast<double>(i)));
        ++i;
      }
    write_levels(bent, energies);
  }
};

// ∂χ²/∂P_k against central differences of χ² itself, every coefficient, in
// both cases and both references, at the point the levels were made from
// and at two points away from it.
TEST_F(FitDerivativesTest, GradientAgreesWithCentralDifferencesOfChiSquare) {
  struct Case {
    const char* fact;
    bool bent, eminl;
    Parameters p;
  };
  const Case cases[] = {
      {"linear, from the ground state of block 0", false, false, kLinear},
      {"linear, each block from its lowest state", false, true, kLinear},
      {"bent, from the ground state of block 0", true, false, kBent},
      {"bent, each block from its lowest state", true, true, kBent},
  };
  for (const Case& c : cases) {
    configure(c.bent, 10, 2, c.eminl);
    levels_near(c.bent, c.p);
    for (const double away : {0.0, 0.01, -0.03}) {
      Parameters p = c.p;
      for (std::size_t k = 0; k < p.size(); ++k) p[k] *= 1.0 + away * (1.0 + static_cast<double>(k % 3));
      double chi2 = 0.0;
      const FitDerivatives d = evaluate(p, &chi2);
      ASSERT_TRUE(d.defined) << c.fact;
      ASSERT_EQ(d.levels.size(), 11u) << c.fact << ": the eleven levels with an uncertainty";
      double sum = 0.0;
      for (const FittedLevel& level : d.levels) sum += level.residual * level.residual;
      EXPECT_NEAR(sum, chi2, 1e-12 * chi2) << c.fact << ": χ² is the sum of the squared residuals";
      const CoefficientGradient g = chi2_gradient(d);
      for (std::size_t k = 0; k < p.size(); ++k) {
        const double h = 1e-6 * std::fabs(p[k]);
        Parameters up = p, down = p;
        up[k] += h;
        down[k] -= h;
        const double fd = (chi2_at(up) - chi2_at(down)) / (2.0 * h);
        EXPECT_NEAR(g[k], fd, 1e-6 * std::fabs(fd) + 1e-9 * chi2 / h)
            << c.fact << ", " << away << " away, P index " << k;
      }
    }
  }
}

// H = n̂ + P21 n̂² on block 0 of N = 4 (n = 0, 2, 4): P21 = −1/2 puts n = 0
// and n = 2 at the same energy, −1/6 puts n = 2 and n = 4 there. Wherever
// the reference or a fitted level is one of such a pair, the derivatives
// are not defined; a little away, or when neither is used, they are.
TEST_F(FitDerivativesTest, ADegenerateLevelLeavesTheDerivativesUndefined) {
  configure(false, 4, 0, false);
  const std::string reference = "0.0 0.0 0 0\n", n2 = "0.5 0.1 2 0\n", n4 = "-3.0 0.1 4 0\n";
  struct Case {
    const char* fact;
    std::string levels;
    double p21;
    bool defined;
  };
  const Case cases[] = {
      {"n = 0 and n = 2 degenerate: the reference and a fitted level", "3\n" + reference + n2 + n4, -0.5, false},
      {"apart by 0.4", "3\n" + reference + n2 + n4, -0.4, true},
      {"the reference degenerate with n = 2, which is not fitted", "2\n" + reference + n4, -0.5, false},
      {"n = 2 and n = 4 degenerate: two fitted levels, the reference apart", "3\n" + reference + n2 + n4,
       -1.0 / 6.0, false},
      {"n = 2 and n = 4 degenerate, only n = 4 fitted", "2\n" + reference + n4, -1.0 / 6.0, false},
      {"n = 2 and n = 4 degenerate, neither used", "1\n" + reference, -1.0 / 6.0, true},
  };
  for (const Case& c : cases) {
    write_file("levels.dat", c.levels);
    Parameters p{};
    p[0] = 1.0;
    p[1] = c.p21;
    const FitDerivatives d = evaluate(p);
    EXPECT_EQ(d.defined, c.defined) << c.fact;
    EXPECT_EQ(d.levels.size(), static_cast<std::size_t>(std::stoi(c.levels) - 1)) << c.fact;
  }
}

// The minimiser's check of the derivatives, through an objective of this
// test: passed at a minimum found without them and at the starting point,
// failed visibly when one derivative is wrong; a fit with them reaches the
// minimum found without them.
TEST_F(FitDerivativesTest, TheMinimisersCheckAcceptsTheGradientAndRejectsAWrongOne) {
  configure(true, 10, 2, false);
  Parameters truth{};
  truth[0] = 1500.0;
  truth[2] = 10.0;
  truth[3] = -38.0;
  levels_near(true, truth);
  const std::string stream =
      "check\n 1 'P11' 1490.0 5.0\n 2 'P21' 0\n 3 'P22' 10.5 0.5\n 4 'P23' -37.5 0.5\n 5 'P31' 0\n 6 'P32' 0\n"
      " 7 'P33' 0\n 8 'P41' 0\n 9 'P42' 0\n 10 'P43' 0\n 11 'P44' 0\n 12 'P45' 0\n 13 'P46' 0\n 14 'P47' 0\n\n";
  struct Run {
    std::string out;
    double fmin = INFINITY;
    Parameters at{};
  };
  auto run = [&](const std::string& commands, double wrong_factor) {
    FitContext context;
    Run r;
    const minuit::Fcn fcn = [&](int, std::span<double> grad, double& fval, std::span<const double> xval, int iflag,
                                const minuit::Futil&) {
      FitDerivatives d;
      fval = chisqre_with_derivatives(xval.first(kHamparSlots), iflag, 0, context, d).chi2;
      if (fval < r.fmin) {
        r.fmin = fval;
        std::copy_n(xval.begin(), kHamparSlots, r.at.begin());
      }
      if (iflag != 2) return;
      const CoefficientGradient g = chi2_gradient(d);
      std::copy(g.begin(), g.end(), grad.begin());
      grad[3] *= wrong_factor;
    };
    std::istringstream in(stream + commands);
    std::ostringstream out;
    testing_support::capture([&] { minuit::run_driver(in, out, fcn, {}); });
    r.out = out.str();
    return r;
  };
  auto rows = [](const std::string& out, const std::string& word) {
    int n = 0;
    for (std::size_t at = out.find(word); at != std::string::npos; at = out.find(word, at + 1)) ++n;
    return n;
  };

  const Run good = run("MIGRAD\nSET GRADIENT\nEXIT 1\n", 1.0);
  ASSERT_NE(good.out.find(" CHECK OF GRADIENT CALCULATION IN FCN"), std::string::npos) << good.out;
  EXPECT_EQ(rows(good.out, "    GOOD"), 3) << good.out;
  EXPECT_EQ(good.out.find("DOES NOT ACCEPT"), std::string::npos) << good.out;

  // Away from the minimum, where a wrong factor shows.
  const Run wrong = run("SET GRADIENT\nEXIT 1\n", 1.5);
  EXPECT_EQ(rows(wrong.out, "    GOOD"), 2) << wrong.out;
  EXPECT_EQ(rows(wrong.out, "    BAD"), 1) << wrong.out;
  EXPECT_NE(wrong.out.find(" MINUIT DOES NOT ACCEPT DERIVATIVE CALCULATIONS BY FCN"), std::string::npos);

  const Run exact = run("SET GRADIENT\nMIGRAD\nEXIT 1\n", 1.0);
  EXPECT_EQ(rows(exact.out, "    GOOD"), 3) << exact.out;
  EXPECT_NE(exact.out.find("MIGRAD MINIMIZATION HAS CONVERGED"), std::string::npos) << exact.out;
  EXPECT_NEAR(exact.fmin, good.fmin, 1e-6 * good.fmin);
  for (std::size_t k : {0u, 2u, 3u})
    EXPECT_NEAR(exact.at[k], good.at[k], 1e-3 * std::fabs(good.at[k])) << "P index " << k;
}

}  // namespace
}  // namespace u3
