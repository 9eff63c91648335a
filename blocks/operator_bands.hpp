// Exact derivatives of the levels with respect to the fourteen coefficients:
// the operators ∂H/∂P_k of a block and their expectations.
//
// H is linear in its coefficients, so ∂H/∂P_k is the Hamiltonian of the
// unit coefficient vector e_k, and by the Hellmann–Feynman theorem an
// eigenvalue E with normalised eigenvector ψ has ∂E/∂P_k = <ψ|∂H/∂P_k|ψ>.
// The operators are pentadiagonal in the block basis: each is kept as its
// band, and an expectation costs O(dim). u3fit's gradient and Jacobian and
// u3predict's uncertainties all take their derivatives from here.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "algebra/block.hpp"
#include "algebra/hamiltonian.hpp"

namespace u3 {

using CoefficientGradient = std::array<double, kHamparSlots>;

// The bands of the fourteen operators ∂H/∂P_k of one block (N, l).
class OperatorBands {
 public:
  OperatorBands() = default;
  // Builds the bands (hbldu3gen_band of each e_k); 0 <= l <= N.
  OperatorBands(int N, int l);

  int N() const { return N_; }
  int l() const { return l_; }
  int dim() const { return dim_; }

  // <ψ|∂H/∂P_k|ψ>, k = 0 … 13; psi holds dim() components, block basis order.
  double expectation(int k, std::span<const double> psi) const;
  // All fourteen at once.
  CoefficientGradient expectations(std::span<const double> psi) const;

 private:
  int N_ = -1, l_ = -1, dim_ = 0;
  // For operator k: its diagonal, first and second off-diagonals, each dim
  // long, at k·3·dim.
  std::vector<double> bands_;
};

// operator_expectation — <ψ|∂H/∂P_k|ψ> in the block (N, l), building the
// bands for this one call.
double operator_expectation(int k, int N, int l, std::span<const double> psi);

// Below this gap to its neighbours, relative to the block's largest energy,
// an eigenvalue counts as degenerate: the labels may swap within any step a
// minimiser takes, and the eigenvector (and with it the derivative) is no
// longer determined by the eigenvalue to working accuracy.
inline constexpr double kDegenerateGap = 1e-8;

// isolated_level — whether eigenvalue j of a block is apart from its
// neighbours: both gaps above kDegenerateGap · max(|E_0|, |E_dim−1|, 1).
//   eigval  in  the block's energies, ascending (any common origin).
//   j       in  0 … eigval.size() − 1.
bool isolated_level(std::span<const double> eigval, int j);

// block_operators — the bands of block (N, l) from a cache indexed by l,
// built on first use and again when N changes.
const OperatorBands& block_operators(std::vector<OperatorBands>& cache, int N, int l);

// state_derivative — ∂E/∂P of eigenstate j: column j + 1 of `vectors` (block
// basis, bands.dim() components).
CoefficientGradient state_derivative(const OperatorBands& bands, MatrixView vectors, int j);

}  // namespace u3
