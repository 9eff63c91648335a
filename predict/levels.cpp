/*
 * Computes the levels of blocks 0 … lmax by solving blocks side by side and finishing them in
 * block order. Each slot owns a workspace and a warning buffer: the solve step fills them, and the
 * finish step reads them, takes the E_MIN energy and coefficient gradient as the reference, and
 * keeps the levels within the cuts with energies, derivatives and states. propagated_sigma turns
 * each level's derivatives into a 1σ uncertainty through the covariance of the free coefficients.
 */
#include "predict/levels.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

#include "common/print_level.hpp"
#include "blocks/block_scheduler.hpp"
#include "blocks/block_solution.hpp"
#include "blocks/operator_bands.hpp"

namespace u3 {

double propagated_sigma(const std::array<double, kHamparSlots>& J, const ParameterCovariance& cov) {
  const std::size_t n = cov.free.size();
  double variance = 0.0;
  // J is indexed by coefficient and the matrix by free position, so cov.free maps one onto the
  // other. Example: free = {0, 3}, J[0] = 1, J[3] = 2, matrix diag(1, 4): variance = 1 + 16 = 17,
  // σ ≈ 4.12.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      variance += J[static_cast<std::size_t>(cov.free[i])] * cov.matrix[i * n + j] *
                  J[static_cast<std::size_t>(cov.free[j])];
  return std::sqrt(variance);
}

std::vector<PredictedLevel> predict_levels(const PredictionSetup& setup, const ParameterCovariance* cov,
                                           std::ostream& block_warnings) {
  // No more slots than blocks; std::max below keeps at least one workspace even if at_once gives
  // 0.
  const int slots = std::min(BlockWorkspace::at_once(setup.threads, setup.N), setup.lmax + 1);
  std::vector<BlockWorkspace> workspaces(static_cast<std::size_t>(std::max(1, slots)));
  for (BlockWorkspace& ws : workspaces) ws.prepare(setup.N);
  BlockMemory memory;
  memory.prepare(setup.N);
  // Each block's warnings wait in a buffer of its slot, and reach the error
  // stream at its turn, in block order.
  std::vector<std::ostringstream> warnings(workspaces.size());
  std::vector<PredictedLevel> levels;
  double emin = 0.0;
  std::array<double, kHamparSlots> reference{};

  // Blocks are solved side by side and finished in order: the reference
  // of a block may come from block 0.
  BlockScheduler scheduler(slots > 1 ? setup.threads : 1);
  scheduler.run(
      setup.lmax + 1, slots,
      [&](int l, int slot) {
        // A slot is reused by later blocks, so its buffer is emptied before each solve.
        warnings[slot].str("");
        solve_block(setup.bent, setup.hampar, setup.N, l, workspaces[slot], memory,
                    Printout(0, std::cout, warnings[slot]));
      },
      [&](int l, int slot) {
        // Warnings are written here, in the ordered finish step, so they appear in block order
        // whatever order the solves finished in.
        block_warnings << warnings[slot].view();
        BlockWorkspace& ws = workspaces[static_cast<std::size_t>(slot)];
        const int dim = block_dim(setup.N, l);
        const MatrixView vectors = ws.ham();
        auto state = [&](int i) {
          return std::span<const double>(vectors.column(i + 1), static_cast<std::size_t>(dim));
        };
        const OperatorBands bands(setup.N, l);
        const int jmin = e_min_state(setup.bent, setup.eminl, l,
                                     std::span<const int>(ws.qlabel.data(), static_cast<std::size_t>(dim)));
        // When a block has no E_MIN state of its own (jmin < 0), emin and reference keep the
        // values of an earlier block; this is why they live outside the lambdas and why blocks
        // must finish in order.
        if (jmin >= 0) {
          emin = ws.eigval[static_cast<std::size_t>(jmin)];
          reference = state_derivative(bands, vectors, jmin);
        }
        for (int i = 0; i < dim; ++i) {
          PredictedLevel level;
          level.l = l;
          level.label = ws.qlabel[static_cast<std::size_t>(i)];
          level.energy = ws.eigval[static_cast<std::size_t>(i)] - emin;
          // A cut level is dropped before its derivative is computed, so it costs no gradient and
          // no state copy.
          if (level.label > setup.vmax_of(l) || level.energy > setup.emax) continue;
          const CoefficientGradient own = state_derivative(bands, vectors, i);
          // Energies are differences from the reference, so their derivatives are too.
          for (std::size_t k = 0; k < own.size(); ++k) level.derivative[k] = own[k] - reference[k];
          // Without a covariance, sigma stays NaN.
          if (cov) level.sigma = propagated_sigma(level.derivative, *cov);
          level.state.assign(state(i).begin(), state(i).end());
          levels.push_back(std::move(level));
        }
      });
  return levels;
}

}  // namespace u3
