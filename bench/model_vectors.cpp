// The routes to all eigenpairs of a model block, timed and checked:
// dsteqr (implicit QL/QR, compz "I"), dstedc (divide and conquer, compz "I")
// dstemr (MRRR, range "A", with and without trying for high relative
// accuracy) and the same MRRR in runs side by side (EigenpairRuns, as
// u3states solves large blocks), each on the diagonal and off-diagonal of
// model_tridiagonal.
//
//   bench_model_vectors N l eps xi [routes]
// routes: any of the letters q (dsteqr), d (dstedc), m (dstemr), a (dstemr
// trying for relative accuracy), r (runs); default all.
// Prints one line per route: the CPU and wall seconds of the call, its
// workspace beyond the eigenvectors in MB, the worst residual
// max_j ‖T z_j − λ_j z_j‖ and the worst loss of orthogonality
// max |ZᵀZ − I|, both in units of eps‖T‖ and eps (eps = 2^-53, ‖T‖ = max |λ|),
// and the largest difference of its levels from dsteqr's in units of eps‖T‖.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/model_block.hpp"
#include "bench/timed.hpp"
#include "common/cores.hpp"
#include "common/lapack.hpp"
#include "model/eigenpair_runs.hpp"
#include "model/hampar.hpp"
#include "model/hbldu3mod.hpp"

namespace {

using u3::bench::Times;
using u3::bench::timed;

struct Pairs {
  const char* name;
  Times time;
  double work_mb;
  std::vector<double> w, z;  // levels; eigenvectors column by column
};

// max_j ‖T z_j − λ_j z_j‖₂ and max |ZᵀZ − I|.
std::pair<double, double> residual_orthogonality(const std::vector<double>& d, const std::vector<double>& e,
                                                 const Pairs& p) {
  const int n = static_cast<int>(d.size());
  double residual = 0;
  for (int j = 0; j < n; ++j) {
    const double* z = p.z.data() + static_cast<std::size_t>(j) * n;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      double r = (d[i] - p.w[j]) * z[i];
      if (i > 0) r += e[i - 1] * z[i - 1];
      if (i + 1 < n) r += e[i] * z[i + 1];
      sum += r * r;
    }
    residual = std::max(residual, std::sqrt(sum));
  }
  std::vector<double> g(static_cast<std::size_t>(n) * n);
  const double one = 1, zero = 0;
  dgemm_("T", "N", &n, &n, &n, &one, p.z.data(), &n, p.z.data(), &n, &zero, g.data(), &n, 1, 1);
  double orthogonality = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      orthogonality = std::max(orthogonality, std::fabs(g[i + static_cast<std::size_t>(j) * n] - (i == j)));
  return {residual, orthogonality};
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<u3::bench::ModelBlock> block = u3::bench::model_block(argc, argv, "routes: q d m a r", "qdmar");
  if (!block) return 2;
  const auto& [N, l, eps, xi, dim, routes] = *block;
  int n = dim;  // LAPACK takes it by address, and lambdas capture it
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  std::vector<double> d0(n), e0(n);
  u3::model::model_tridiagonal(u3::model::make_hampar(N, eps, xi), N, l, d0.data(), e0.data());
  e0[n - 1] = 0;
  constexpr double kMB = 1.0 / (1 << 20);

  std::vector<Pairs> results;
  for (char route : routes) {
    std::vector<double> d = d0, e = e0, z(nn);
    int info = 0;
    Pairs p{};
    if (route == 'q') {
      std::vector<double> work(std::max(1, 2 * n - 2));
      p = {"dsteqr", timed([&] { dsteqr_("I", &n, d.data(), e.data(), z.data(), &n, work.data(), &info, 1); }),
           work.size() * 8 * kMB, {}, {}};
    } else if (route == 'd') {
      const int lwork = 1 + 4 * n + n * n, liwork = 3 + 5 * n;
      std::vector<double> work(lwork);
      std::vector<int> iwork(liwork);
      p = {"dstedc", timed([&] {
             dstedc_("I", &n, d.data(), e.data(), z.data(), &n, work.data(), &lwork, iwork.data(), &liwork, &info,
                     1);
           }),
           (work.size() * 8 + iwork.size() * 4) * kMB, {}, {}};
    } else if (route == 'm' || route == 'a') {
      std::vector<double> w(n), work(18 * static_cast<std::size_t>(n));
      std::vector<int> iwork(10 * static_cast<std::size_t>(n)), isuppz(2 * static_cast<std::size_t>(n));
      const double vl = 0, vu = 0;
      const int il = 0, iu = 0, lwork = static_cast<int>(work.size()), liwork = static_cast<int>(iwork.size());
      int m = 0, tryrac = route == 'a';
      p = {route == 'a' ? "dstemr+" : "dstemr", timed([&] {
             dstemr_("V", "A", &n, d.data(), e.data(), &vl, &vu, &il, &iu, &m, w.data(), z.data(), &n, &n,
                     isuppz.data(), &tryrac, work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1);
           }),
           (work.size() * 8 + iwork.size() * 4 + isuppz.size() * 4) * kMB, {}, {}};
      d = w;
    } else if (route == 'r') {
      // The runs u3states solves large blocks in, side by side.
      std::vector<double> w(n);
      p = {"runs", timed([&] {
             const auto runs = u3::model::EigenpairRuns::plan(n, d0.data(), e0.data(), u3::available_cores());
             if (!runs) {
               info = -1;
               return;
             }
             std::atomic<int> next{0};
             u3::run_parts(u3::available_cores(), [&](int) {
               for (int k; (k = next++) < runs->runs();)
                 runs->solve(k, w.data() + runs->first(k), u3::MatrixView(z.data() + static_cast<std::size_t>(runs->first(k)) * n, n));
             });
           }),
           0.0, {}, {}};
      d = w;
    } else {
      continue;
    }
    if (info != 0) std::printf("%s: info %d\n", p.name, info);
    p.w = std::move(d);
    p.z = std::move(z);
    results.push_back(std::move(p));
  }

  const double norm = results.empty() ? 0 : std::max(std::fabs(results[0].w.front()), std::fabs(results[0].w.back()));
  const double unit = DBL_EPSILON / 2;
  std::printf("N = %d, l = %d, eps = %g, xi = %g: dim %d, |T| = %.6g, eigenvectors %.1f MB\n", N, l, eps, xi, n,
              norm, nn * 8 * kMB);
  std::printf("  %-8s %8s %8s %9s %10s %10s %12s\n", "route", "cpu s", "wall s", "work MB", "residual",
              "orthog.", "levels diff");
  for (const Pairs& p : results) {
    const auto [residual, orthogonality] = residual_orthogonality(d0, e0, p);
    double diff = 0;
    for (int i = 0; i < n; ++i) diff = std::max(diff, std::fabs(p.w[i] - results[0].w[i]));
    std::printf("  %-8s %8.3f %8.3f %9.1f %10.2f %10.2f %12.2f\n", p.name, p.time.cpu, p.time.wall, p.work_mb,
                residual / (unit * norm), orthogonality / unit, diff / (unit * norm));
  }
  std::printf("  (residual and level differences in units of eps|T|, orthogonality in eps; eps = 2^-53;\n"
              "   the level differences are from the first route's)\n");
  return 0;
}
