#include "predict/levels.hpp"

#include <algorithm>
#include <cmath>

#include "common/print_level.hpp"
#include "blocks/block_scheduler.hpp"
#include "blocks/block_solution.hpp"

namespace u3 {

namespace {

// The bands of the fourteen operators ∂H/∂P_k of one block.
class OperatorBands {
 public:
  OperatorBands(int N, int l) : dim_(block_dim(N, l)) {
    const std::size_t n = static_cast<std::size_t>(dim_);
    for (int k = 0; k < kHamparSlots; ++k) {
      Band& b = bands_[static_cast<std::size_t>(k)];
      b.d.assign(n, 0.0);
      b.e1.assign(n, 0.0);
      b.e2.assign(n, 0.0);
      Hampar unit{};
      unit[static_cast<std::size_t>(k)] = 1.0;
      hbldu3gen_band(unit, N, l, b.d.data(), b.e1.data(), b.e2.data());
    }
  }

  // <ψ|O_k|ψ> over the band: the diagonal, then twice each off-diagonal.
  double expectation(int k, std::span<const double> psi) const {
    const Band& b = bands_[static_cast<std::size_t>(k)];
    double diag = 0.0, off = 0.0;
    for (int i = 0; i < dim_; ++i) {
      const double x = psi[static_cast<std::size_t>(i)];
      diag += b.d[static_cast<std::size_t>(i)] * x * x;
      if (i + 1 < dim_) off += b.e1[static_cast<std::size_t>(i)] * x * psi[static_cast<std::size_t>(i + 1)];
      if (i + 2 < dim_) off += b.e2[static_cast<std::size_t>(i)] * x * psi[static_cast<std::size_t>(i + 2)];
    }
    return diag + 2.0 * off;
  }

  std::array<double, kHamparSlots> expectations(std::span<const double> psi) const {
    std::array<double, kHamparSlots> out{};
    for (int k = 0; k < kHamparSlots; ++k) out[static_cast<std::size_t>(k)] = expectation(k, psi);
    return out;
  }

 private:
  struct Band {
    std::vector<double> d, e1, e2;
  };
  int dim_;
  std::array<Band, kHamparSlots> bands_;
};

}  // namespace

double operator_expectation(int k, int N, int l, std::span<const double> psi) {
  return OperatorBands(N, l).expectation(k, psi);
}

double propagated_sigma(const std::array<double, kHamparSlots>& J, const ParameterCovariance& cov) {
  const std::size_t n = cov.free.size();
  double variance = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      variance += J[static_cast<std::size_t>(cov.free[i])] * cov.matrix[i * n + j] *
                  J[static_cast<std::size_t>(cov.free[j])];
  return std::sqrt(variance);
}

std::vector<PredictedLevel> predict_levels(const PredictionSetup& setup, const ParameterCovariance* cov) {
  const int slots = std::min(BlockWorkspace::at_once(setup.threads, setup.N), setup.lmax + 1);
  std::vector<BlockWorkspace> workspaces(static_cast<std::size_t>(std::max(1, slots)));
  for (BlockWorkspace& ws : workspaces) ws.prepare(setup.N);
  const Printout quiet(0);
  std::vector<PredictedLevel> levels;
  double emin = 0.0;
  std::array<double, kHamparSlots> reference{};

  // Blocks are solved side by side and finished in order: the reference
  // of a block may come from block 0.
  BlockScheduler scheduler(slots > 1 ? setup.threads : 1);
  scheduler.run(
      setup.lmax + 1, slots,
      [&](int l, int slot) { solve_block(setup.bent, setup.hampar, setup.N, l, workspaces[slot], quiet); },
      [&](int l, int slot) {
        BlockWorkspace& ws = workspaces[static_cast<std::size_t>(slot)];
        const int dim = block_dim(setup.N, l);
        const MatrixView vectors = ws.ham();
        auto state = [&](int i) {
          return std::span<const double>(vectors.column(i + 1), static_cast<std::size_t>(dim));
        };
        const OperatorBands bands(setup.N, l);
        const int jmin = e_min_state(setup.bent, setup.eminl, l,
                                     std::span<const int>(ws.qlabel.data(), static_cast<std::size_t>(dim)));
        if (jmin >= 0) {
          emin = ws.eigval[static_cast<std::size_t>(jmin)];
          reference = bands.expectations(state(jmin));
        }
        for (int i = 0; i < dim; ++i) {
          PredictedLevel level;
          level.l = l;
          level.label = ws.qlabel[static_cast<std::size_t>(i)];
          level.energy = ws.eigval[static_cast<std::size_t>(i)] - emin;
          if (level.label > setup.vmax_of(l) || level.energy > setup.emax) continue;
          const std::array<double, kHamparSlots> own = bands.expectations(state(i));
          for (std::size_t k = 0; k < own.size(); ++k) level.derivative[k] = own[k] - reference[k];
          if (cov) level.sigma = propagated_sigma(level.derivative, *cov);
          level.state.assign(state(i).begin(), state(i).end());
          levels.push_back(std::move(level));
        }
      });
  return levels;
}

}  // namespace u3
