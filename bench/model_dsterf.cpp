// The floor u3levels is measured against: dsterf alone on the diagonal and
// off-diagonal of a model block, timed in-process (best of the repeats).
//
//   bench_model_dsterf N l eps xi [repeats]
// prints the seconds of the fastest dsterf call, wall clock and CPU, and the
// lowest level.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "bench/model_block.hpp"
#include "bench/timed.hpp"
#include "common/lapack.hpp"
#include "model/hbldu3mod.hpp"

int main(int argc, char** argv) {
  const std::optional<u3::bench::ModelBlock> block = u3::bench::model_block(argc, argv, "repeats", "3");
  if (!block) return 2;
  const auto& [N, l, eps, xi, dim, extra] = *block;
  int n = dim;  // LAPACK takes it by address, and the lambda captures it
  const int repeats = std::max(1, std::atoi(extra.c_str()));
  std::vector<double> d0(n), e0(n);
  u3::model::model_tridiagonal(u3::model::make_hampar(N, eps, xi), N, l, d0.data(), e0.data());
  double best_wall = 1e300, best_cpu = 1e300, lowest = 0;
  for (int r = 0; r < repeats; ++r) {
    std::vector<double> d = d0, e = e0;
    int info = 0;
    const u3::bench::Times t = u3::bench::timed([&] { dsterf_(&n, d.data(), e.data(), &info); });
    best_wall = std::min(best_wall, t.wall);
    best_cpu = std::min(best_cpu, t.cpu);
    lowest = d[0];
  }
  std::printf("%.3f %.3f %.17g\n", best_wall, best_cpu, lowest);
  return 0;
}
