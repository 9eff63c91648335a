// The floor u3levels is measured against: dsterf alone on the diagonal and
// off-diagonal of a model block, timed in-process (best of the repeats).
//
//   bench_model_dsterf N l eps xi [repeats]
// prints the seconds of the fastest dsterf call, wall clock and CPU, and the
// lowest level.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "algebra/block.hpp"
#include "common/lapack.hpp"
#include "model/hbldu3mod.hpp"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s N l eps xi [repeats]\n", argv[0]);
    return 2;
  }
  const int N = std::atoi(argv[1]), l = std::atoi(argv[2]);
  const double eps = std::atof(argv[3]), xi = std::atof(argv[4]);
  const int repeats = argc > 5 ? std::max(1, std::atoi(argv[5])) : 3;
  if (l < 0 || l > N || N == 1) {
    std::fprintf(stderr, "need 0 <= l <= N and N != 1\n");
    return 2;
  }
  const u3::model::Hampar hampar = u3::model::make_hampar(N, eps, xi);
  int dim = u3::block_dim(N, l);
  std::vector<double> d0(dim), e0(dim);
  u3::model::model_tridiagonal(hampar, N, l, d0.data(), e0.data());
  double best_wall = 1e300, best_cpu = 1e300, lowest = 0;
  for (int r = 0; r < repeats; ++r) {
    std::vector<double> d = d0, e = e0;
    int info = 0;
    const auto w0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    dsterf_(&dim, d.data(), e.data(), &info);
    const std::clock_t c1 = std::clock();
    const auto w1 = std::chrono::steady_clock::now();
    best_wall = std::min(best_wall, std::chrono::duration<double>(w1 - w0).count());
    best_cpu = std::min(best_cpu, static_cast<double>(c1 - c0) / CLOCKS_PER_SEC);
    lowest = d[0];
  }
  std::printf("%.3f %.3f %.17g\n", best_wall, best_cpu, lowest);
  return 0;
}
