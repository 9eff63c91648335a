#include "predict/levels.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "algebra/block.hpp"
#include "tests/predict/bent_setup.hpp"

namespace u3 {
namespace {

// Blocks K = 0 … 2 of N = 20.
PredictionSetup bent_setup() { return test::bent_setup(20, 2); }

// The covariance of P11, P23 and P46, positive-definite, correlated.
ParameterCovariance water_covariance() {
  return {{0, 3, 12}, {4.0, 0.02, 1e-4, 0.02, 1e-3, 2e-6, 1e-4, 2e-6, 1e-8}};
}

double level_energy(const std::vector<PredictedLevel>& levels, int l, int label) {
  for (const PredictedLevel& e : levels)
    if (e.l == l && e.label == label) return e.energy;
  ADD_FAILURE() << "no level (" << l << ", " << label << ")";
  return 0.0;
}

TEST(PredictLevels, TheReferenceIsTheGroundStateOfBlockZeroAndCarriesNoUncertainty) {
  const ParameterCovariance cov = water_covariance();
  const std::vector<PredictedLevel> levels = predict_levels(bent_setup(), &cov);
  ASSERT_FALSE(levels.empty());
  EXPECT_EQ(levels[0].l, 0);
  EXPECT_EQ(levels[0].label, 0);
  EXPECT_EQ(levels[0].energy, 0.0);
  EXPECT_EQ(levels[0].sigma, 0.0);
  for (double d : levels[0].derivative) EXPECT_EQ(d, 0.0);
  // Every block is complete, in ascending energy, labels v = 0 … dim − 1.
  for (int l = 0; l <= 2; ++l) {
    int count = 0;
    double previous = -INFINITY;
    for (const PredictedLevel& e : levels)
      if (e.l == l) {
        ++count;
        EXPECT_GE(e.energy, previous);
        previous = e.energy;
        EXPECT_EQ(e.state.size(), static_cast<std::size_t>(block_dim(20, l)));
      }
    EXPECT_EQ(count, block_dim(20, l)) << "block " << l;
  }
}

// ∂E/∂P_k of Hellmann–Feynman against central differences of the energies
// at P_k ± h; σ from them against σ from the differences.
TEST(PredictLevels, DerivativesAndSigmaAgreeWithFiniteDifferences) {
  const PredictionSetup setup = bent_setup();
  const ParameterCovariance cov = water_covariance();
  const std::vector<PredictedLevel> levels = predict_levels(setup, &cov);
  for (int k : {0, 2, 3, 12}) {
    const double h = 1e-4 * std::fabs(setup.hampar[static_cast<std::size_t>(k)]);
    PredictionSetup up = setup, down = setup;
    up.hampar[static_cast<std::size_t>(k)] += h;
    down.hampar[static_cast<std::size_t>(k)] -= h;
    const std::vector<PredictedLevel> plus = predict_levels(up, nullptr), minus = predict_levels(down, nullptr);
    for (const PredictedLevel& e : levels) {
      const double fd = (level_energy(plus, e.l, e.label) - level_energy(minus, e.l, e.label)) / (2 * h);
      EXPECT_NEAR(e.derivative[static_cast<std::size_t>(k)], fd, 1e-6 * (1.0 + std::fabs(fd)))
          << "P index " << k << " level (" << e.l << ", " << e.label << ")";
    }
  }
  for (const PredictedLevel& e : levels) {
    std::array<double, kHamparSlots> J{};
    for (int k : cov.free) {
      const double h = 1e-4 * std::fabs(setup.hampar[static_cast<std::size_t>(k)]);
      PredictionSetup up = setup, down = setup;
      up.hampar[static_cast<std::size_t>(k)] += h;
      down.hampar[static_cast<std::size_t>(k)] -= h;
      J[static_cast<std::size_t>(k)] = (level_energy(predict_levels(up, nullptr), e.l, e.label) -
                                        level_energy(predict_levels(down, nullptr), e.l, e.label)) /
                                       (2 * h);
    }
    // σ² = Jᵀ C J summed here, not by the routine the prediction uses.
    std::vector<double> j_free;
    for (int k : cov.free) j_free.push_back(J[static_cast<std::size_t>(k)]);
    double variance = 0.0;
    for (std::size_t row = 0; row < j_free.size(); ++row) {
      double c_j = 0.0;  // (C J) of this row
      for (std::size_t col = 0; col < j_free.size(); ++col) c_j += cov.matrix[row * j_free.size() + col] * j_free[col];
      variance += j_free[row] * c_j;
    }
    EXPECT_NEAR(e.sigma, std::sqrt(variance), 1e-6 * (1.0 + e.sigma)) << e.l << " " << e.label;
    if (e.l == 2) break;  // one block of σ by differences is enough
  }
}

// A coefficient held fixed is not in the covariance: its derivative, however
// large, adds nothing to σ.
TEST(PredictLevels, AFixedCoefficientContributesNothing) {
  const ParameterCovariance two{{0, 3}, {4.0, 0.02, 0.02, 1e-3}};
  const std::vector<PredictedLevel> levels = predict_levels(bent_setup(), &two);
  const PredictedLevel& e = levels[3];
  EXPECT_NE(e.derivative[12], 0.0);
  const double J0 = e.derivative[0], J3 = e.derivative[3];
  EXPECT_DOUBLE_EQ(e.sigma, std::sqrt(J0 * J0 * 4.0 + 2 * J0 * J3 * 0.02 + J3 * J3 * 1e-3));
}

TEST(PredictLevels, CutsLeaveTheReferenceWhereItIs) {
  PredictionSetup setup = bent_setup();
  const std::vector<PredictedLevel> all = predict_levels(setup, nullptr);
  setup.vmax = 2;
  setup.emax = 5000.0;
  const std::vector<PredictedLevel> cut = predict_levels(setup, nullptr);
  ASSERT_FALSE(cut.empty());
  for (const PredictedLevel& e : cut) {
    EXPECT_LE(e.label, 2);
    EXPECT_LE(e.energy, 5000.0);
    EXPECT_EQ(e.energy, level_energy(all, e.l, e.label));
    EXPECT_TRUE(std::isnan(e.sigma));
  }
}

// With eminl every block is measured from its own lowest state.
TEST(PredictLevels, EminlMeasuresEachBlockFromItsOwnLowestState) {
  PredictionSetup setup = bent_setup();
  setup.eminl = true;
  for (const PredictedLevel& e : predict_levels(setup, nullptr)) {
    if (e.label == 0) {
      EXPECT_EQ(e.energy, 0.0) << "block " << e.l;
    }
  }
}

}  // namespace
}  // namespace u3
