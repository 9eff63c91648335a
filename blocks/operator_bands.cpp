/*
 * Builds, for one block (N, l), the band of each unit-coefficient operator, laid out one after
 * another in a single vector. Derivatives then come from those bands as O(dim) sums over one
 * eigenvector. A per-l cache reuses the bands across calls and rebuilds them when N changes.
 * isolated_level marks the levels whose eigenvector, and so whose derivative, is well defined.
 */
#include "blocks/operator_bands.hpp"

#include <algorithm>
#include <cmath>

#include "algebra/block.hpp"

namespace u3 {

OperatorBands::OperatorBands(int N, int l) : N_(N), l_(l), dim_(block_dim(N, l)) {
  const std::size_t n = static_cast<std::size_t>(dim_);
  bands_.assign(3 * n * kHamparSlots, 0.0);
  for (int k = 0; k < kHamparSlots; ++k) {
    Hampar unit{};
    unit[static_cast<std::size_t>(k)] = 1.0;
    double* const d = bands_.data() + 3 * n * static_cast<std::size_t>(k);
    // Slot k of the coefficients is 1 and the rest are 0, so the band built here is ∂H/∂P_k for
    // that k.
    hbldu3gen_band(unit, N, l, d, d + n, d + 2 * n);
  }
}

double OperatorBands::expectation(int k, std::span<const double> psi) const {
  const std::size_t n = static_cast<std::size_t>(dim_);
  const double* const d = bands_.data() + 3 * n * static_cast<std::size_t>(k);
  const double* const e1 = d + n;
  const double* const e2 = d + 2 * n;
  // The diagonal, then twice each element above it.
  double diag = 0.0, off = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = psi[i];
    diag += d[i] * x * x;
    // Row i has an e1 neighbour only below dim − 1 and an e2 neighbour only below dim − 2. For dim
    // = 3, off = e1[0]x0x1 + e1[1]x1x2 + e2[0]x0x2.
    if (i + 1 < n) off += e1[i] * x * psi[i + 1];
    if (i + 2 < n) off += e2[i] * x * psi[i + 2];
  }
  return diag + 2.0 * off;
}

CoefficientGradient OperatorBands::expectations(std::span<const double> psi) const {
  CoefficientGradient out{};
  for (int k = 0; k < kHamparSlots; ++k) out[static_cast<std::size_t>(k)] = expectation(k, psi);
  return out;
}

double operator_expectation(int k, int N, int l, std::span<const double> psi) {
  return OperatorBands(N, l).expectation(k, psi);
}

bool isolated_level(std::span<const double> eigval, int j) {
  const std::size_t n = eigval.size();
  const std::size_t i = static_cast<std::size_t>(j);
  // The energies are ascending, so the largest magnitude sits at one of the two ends. The floor of
  // 1 keeps the gap absolute when all energies are small.
  const double scale = std::max({std::fabs(eigval.front()), std::fabs(eigval.back()), 1.0});
  const double gap = kDegenerateGap * scale;
  // The comparison is negated so that a NaN gap counts as degenerate.
  if (i > 0 && !(eigval[i] - eigval[i - 1] > gap)) return false;
  if (i + 1 < n && !(eigval[i + 1] - eigval[i] > gap)) return false;
  return true;
}

const OperatorBands& block_operators(std::vector<OperatorBands>& cache, int N, int l) {
  const std::size_t i = static_cast<std::size_t>(l);
  if (cache.size() <= i) cache.resize(i + 1);
  // A default entry has N = −1, so it is built on its first use.
  if (cache[i].N() != N || cache[i].l() != l) cache[i] = OperatorBands(N, l);
  return cache[i];
}

CoefficientGradient state_derivative(const OperatorBands& bands, MatrixView vectors, int j) {
  // MatrixView columns are 1-based, so eigenstate j is column j + 1.
  return bands.expectations(std::span<const double>(vectors.column(j + 1), static_cast<std::size_t>(bands.dim())));
}

}  // namespace u3
