// The C++ work behind u3bend's calls on a block of N = 1000, called directly:
// what bench/python.sh sets the module's times against. Prints one line
// "name seconds" per call, the median wall time of its repetitions.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "algebra/block.hpp"
#include "blocks/block_solution.hpp"
#include "blocks/operator_bands.hpp"
#include "common/cores.hpp"
#include "model/model_input.hpp"
#include "model/spectrum_programs.hpp"
#include "timed.hpp"

namespace {

constexpr int kN = 1000, kL = 0, kRepeats = 15;

template <class Call>
double median_wall(const Call& call) {
  std::vector<double> wall;
  for (int i = 0; i < kRepeats; ++i) wall.push_back(u3::bench::timed(call).wall);
  std::sort(wall.begin(), wall.end());
  return wall[wall.size() / 2];
}

}  // namespace

int main() {
  const u3::model::ModelInput input = u3::model::start_model_run(kN, kL, 1600.0, 0.8, u3::model::kN2maxDense, "bench");
  const int dim = u3::block_dim(kN, kL);
  std::printf("levels %.6e\n", median_wall([&] { u3::model::model_levels(input); }));
  std::vector<double> E(dim), Z(static_cast<std::size_t>(dim) * dim);
  std::printf("states %.6e\n", median_wall([&] {
                u3::model::model_states(input, u3::available_cores(), E.data(), u3::MatrixView(Z.data(), dim));
              }));
  // Hamiltonian.block: a fresh workspace, the block solved and labelled,
  // and the derivatives of every state.
  u3::Hampar hampar{};
  hampar[0] = 460.0;
  hampar[3] = -13.0;
  hampar[12] = 0.001;
  std::printf("block %.6e\n", median_wall([&] {
                u3::BlockWorkspace ws;
                u3::BlockMemory memory;
                ws.prepare(kN);
                memory.prepare(kN);
                u3::solve_block(true, hampar, kN, kL, ws, memory, u3::Printout(-1));
                const u3::OperatorBands bands(kN, kL);
                for (int j = 0; j < dim; ++j) u3::state_derivative(bands, ws.ham(), j);
              }));
}
