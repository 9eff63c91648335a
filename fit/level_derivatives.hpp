// Exact derivatives of the levels with respect to the fourteen coefficients.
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
#include "fit/experimental_levels.hpp"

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

// One fitted level of an evaluation (a paired level with a non-zero error)
// with its residual and that residual's derivatives.
struct FittedLevel {
  int l = 0;
  int label = 0;       // the level's first label
  int state = 0;       // the index of its eigenstate in the block, ascending energy
  double residual = 0.0;  // (E_calc − E_exp)/σ
  // ∂residual/∂P_k = (∂E/∂P_k − ∂E_ref/∂P_k)/σ, E_ref the level the
  // energies are measured from.
  CoefficientGradient jacobian{};
};

// What an evaluation gives besides the chi-square when its derivatives are
// asked for: the fitted levels block by block in the order of the levels
// file, and whether the derivatives exist at this point.
struct FitDerivatives {
  std::vector<FittedLevel> levels;
  // False when a fitted level or a reference state is degenerate with a
  // neighbour in its block (isolated_level): the derivatives computed are
  // then not those of the chi-square the minimiser sees nearby.
  bool defined = true;
};

// block_operators — the bands of block (N, l) from a cache indexed by l,
// built on first use and again when N changes.
const OperatorBands& block_operators(std::vector<OperatorBands>& cache, int N, int l);

// state_derivative — ∂E/∂P of eigenstate j: column j + 1 of `vectors` (block
// basis, bands.dim() components).
CoefficientGradient state_derivative(const OperatorBands& bands, MatrixView vectors, int j);

// add_fitted_levels — appends the fitted levels of block l to `derivatives`.
//   bands       in  the block's operators.
//   vectors     in  the block's eigenvectors, eigenstate i in column i + 1.
//   energies    in  the block's energies, ascending, measured from the reference.
//   sel_levels  in  the block's experimental levels; those paired (match[i]
//                   != kNotPaired) with a non-zero error are the fitted ones.
//   match       in  their eigenstates (cpxpdtu3).
//   reference   in  ∂E_ref/∂P of the state the energies are measured from (0
//                   when there is none).
// Marks the derivatives undefined when a fitted level is not isolated.
void add_fitted_levels(FitDerivatives& derivatives, const OperatorBands& bands, MatrixView vectors,
                       std::span<const double> energies, const std::vector<exp_level>& sel_levels,
                       std::span<const int> match, const CoefficientGradient& reference);

// chi2_gradient — ∂χ²/∂P_k = Σ 2 r_i ∂r_i/∂P_k over the fitted levels.
CoefficientGradient chi2_gradient(const FitDerivatives& derivatives);

}  // namespace u3
