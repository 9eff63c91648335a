// The routes to all levels of a model block, timed and measured against an
// extended-precision reference: dstevx (bisection, abstol 2·dlamch("S"),
// range "A"), dsterf (Pal-Walker-Kahan QL/QR) and dstemr (MRRR, eigenvalues
// only, range "A"), each on the diagonal and off-diagonal of hamu3trid.
//
//   bench_model_levels N l eps xi [routes]
// routes: any of the letters x (dstevx), f (dsterf), r (dstemr), j (dsterf
// proven by Sturm counts, the rest refined by dlarrj: tridiagonal_levels,
// u3tridiag's route to all levels);
// default all.
// Prints one line per route: its name, the CPU and wall seconds of the call,
// the worst error over all levels and the worst over the lowest ten, both in
// units of eps‖T‖ (eps = 2^-52, ‖T‖ = max |level|). CPU seconds count every
// thread of the process.
//
// The reference is Sturm-count bisection in long double (64-bit significand,
// 2^11 times finer than double) on the same matrix. Each level starts from a
// bracket about the dsterf level whose Sturm counts prove it holds that
// level, widened until they do; the bisection then runs to the long double
// resolution of ‖T‖. Four brackets are bisected side by side so that the
// divisions of their recurrences overlap, on every core.
#include <algorithm>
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
#include "model/hampar.hpp"
#include "model/hamu3trid.hpp"
#include "model/tridiagonal_solvers.hpp"

namespace {

using Real = long double;

using u3::bench::Times;
using u3::bench::timed;

// The tridiagonal matrix in long double: its diagonal, the squares of its
// off-diagonal and the pivot floor of the Sturm recurrence.
struct Tridiagonal {
  std::vector<Real> d, e2;
  Real pivmin;
};

constexpr int kLanes = 4;

// Number of eigenvalues below x[k], for four shifts at once.
void sturm_counts(const Tridiagonal& t, const Real (&x)[kLanes], int (&count)[kLanes]) {
  const std::size_t n = t.d.size();
  Real q[kLanes];
  for (int k = 0; k < kLanes; ++k) {
    q[k] = t.d[0] - x[k];
    if (std::fabs(q[k]) < t.pivmin) q[k] = -t.pivmin;
    count[k] = q[k] < 0;
  }
  for (std::size_t i = 1; i < n; ++i) {
    for (int k = 0; k < kLanes; ++k) {
      q[k] = (t.d[i] - x[k]) - t.e2[i - 1] / q[k];
      if (std::fabs(q[k]) < t.pivmin) q[k] = -t.pivmin;
      count[k] += q[k] < 0;
    }
  }
}

// The reference levels 'first', 'first' + kLanes, … (a stride of lanes per
// thread) from the approximate ascending levels approx.
void reference_levels(const Tridiagonal& t, const std::vector<double>& approx, Real norm, std::size_t first,
                      std::size_t stride, std::vector<Real>& level) {
  const std::size_t n = approx.size();
  const Real resolution = 4 * LDBL_EPSILON * norm;
  for (std::size_t base = first * kLanes; base < n; base += stride * kLanes) {
    Real lo[kLanes], hi[kLanes], width[kLanes];
    std::size_t index[kLanes];
    for (int k = 0; k < kLanes; ++k) {
      index[k] = std::min(base + k, n - 1);
      width[k] = 64 * DBL_EPSILON * norm;
    }
    // Widen each bracket until the counts show level index inside it:
    // fewer than index + 1 below lo, at least index + 1 below hi.
    for (bool all_hold = false; !all_hold;) {
      int below_lo[kLanes], below_hi[kLanes];
      for (int k = 0; k < kLanes; ++k) {
        lo[k] = approx[index[k]] - width[k];
        hi[k] = approx[index[k]] + width[k];
      }
      sturm_counts(t, lo, below_lo);
      sturm_counts(t, hi, below_hi);
      all_hold = true;
      for (int k = 0; k < kLanes; ++k) {
        if (below_lo[k] <= static_cast<int>(index[k]) && below_hi[k] > static_cast<int>(index[k])) continue;
        width[k] *= 4;
        all_hold = false;
      }
    }
    for (bool narrow = false; !narrow;) {
      Real mid[kLanes];
      int below[kLanes];
      for (int k = 0; k < kLanes; ++k) mid[k] = (lo[k] + hi[k]) / 2;
      sturm_counts(t, mid, below);
      narrow = true;
      for (int k = 0; k < kLanes; ++k) {
        (below[k] > static_cast<int>(index[k]) ? hi[k] : lo[k]) = mid[k];
        narrow = narrow && hi[k] - lo[k] <= resolution;
      }
    }
    for (int k = 0; k < kLanes; ++k) level[index[k]] = (lo[k] + hi[k]) / 2;
  }
}

struct Errors {
  double worst, worst_lowest;
};

Errors errors(const std::vector<double>& got, const std::vector<Real>& reference, Real norm) {
  Errors e{0, 0};
  const Real unit = DBL_EPSILON * norm;  // the machine epsilon times ‖T‖
  for (std::size_t i = 0; i < got.size(); ++i) {
    const double err = static_cast<double>(std::fabs(got[i] - reference[i]) / unit);
    e.worst = std::max(e.worst, err);
    if (i < 10) e.worst_lowest = std::max(e.worst_lowest, err);
  }
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<u3::bench::ModelBlock> block = u3::bench::model_block(argc, argv, "routes: x f r j", "xfrj");
  if (!block) return 2;
  const auto& [N, l, eps, xi, dim, routes] = *block;
  int n = dim;  // LAPACK takes it by address, and lambdas capture it
  std::vector<double> d0(n), e0(n);
  u3::model::hamu3trid(u3::model::make_hampar(N, eps, xi), N, l, d0.data(), e0.data());

  struct Result {
    const char* name;
    Times time;
    std::vector<double> levels;
  };
  std::vector<Result> results;

  // dsterf always: its levels seed the reference brackets.
  {
    std::vector<double> d = d0, e = e0;
    int info = 0;
    const Times t = timed([&] { dsterf_(&n, d.data(), e.data(), &info); });
    results.push_back({"dsterf", t, d});
  }
  if (routes.find('r') != std::string::npos) {
    std::vector<double> d = d0, e = e0, w(n), work(18 * static_cast<std::size_t>(n));
    std::vector<int> iwork(10 * static_cast<std::size_t>(n)), isuppz(2 * static_cast<std::size_t>(n));
    const double vl = 0, vu = 0;
    const int il = 0, iu = 0, ldz = 1, nzc = 0;
    const int lwork = static_cast<int>(work.size()), liwork = static_cast<int>(iwork.size());
    int m = 0, tryrac = 1, info = 0;
    double z = 0;
    const Times t = timed([&] {
      dstemr_("N", "A", &n, d.data(), e.data(), &vl, &vu, &il, &iu, &m, w.data(), &z, &ldz, &nzc, isuppz.data(),
              &tryrac, work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1);
    });
    if (info != 0 || m != n) std::printf("dstemr: info %d, %d levels\n", info, m);
    results.push_back({"dstemr", t, w});
  }
  if (routes.find('j') != std::string::npos) {
    std::vector<double> d = d0, e = e0;
    const Times t = timed([&] { u3::model::tridiagonal_levels(n, d.data(), e.data()); });
    results.push_back({"dsterf+dlarrj", t, d});
  }
  if (routes.find('x') != std::string::npos) {
    std::vector<double> d = d0, e = e0, w(n), work(5 * static_cast<std::size_t>(n));
    std::vector<int> iwork(5 * static_cast<std::size_t>(n)), ifail(n);
    const double vl = 0, vu = 0, abstol = 2 * dlamch_("S", 1);
    const int il = 1, iu = 1, ldz = 1;
    int m = 0, info = 0;
    double z = 0;
    const Times t = timed([&] {
      dstevx_("N", "A", &n, d.data(), e.data(), &vl, &vu, &il, &iu, &abstol, &m, w.data(), &z, &ldz, work.data(),
              iwork.data(), ifail.data(), &info, 1, 1);
    });
    results.push_back({"dstevx", t, w});
  }

  Tridiagonal t;
  t.d.assign(d0.begin(), d0.end());
  t.e2.resize(n);
  Real e2max = 0;
  for (int i = 0; i + 1 < n; ++i) {
    t.e2[i] = static_cast<Real>(e0[i]) * e0[i];
    e2max = std::max(e2max, t.e2[i]);
  }
  t.pivmin = LDBL_MIN * std::max<Real>(1, e2max);
  const std::vector<double>& approx = results[0].levels;
  const Real norm = std::max(std::fabs(static_cast<Real>(approx.front())), std::fabs(static_cast<Real>(approx.back())));
  std::vector<Real> reference(n);
  const Times ref_time = timed([&] {
    const int parts = u3::available_cores();
    u3::run_parts(parts, [&](int part) {
      reference_levels(t, approx, norm, static_cast<std::size_t>(part), static_cast<std::size_t>(parts), reference);
    });
  });

  std::printf("N = %d, l = %d, eps = %g, xi = %g: dim %d, |T| = %.6g, lowest level %.6g\n", N, l, eps, xi, n,
              static_cast<double>(norm), static_cast<double>(reference[0]));
  std::printf("  %-14s %9s %9s %12s %12s\n", "route", "cpu s", "wall s", "worst", "lowest 10");
  for (const Result& r : results) {
    if (r.name == std::string("dsterf") && routes.find('f') == std::string::npos) continue;
    const Errors e = errors(r.levels, reference, norm);
    std::printf("  %-14s %9.3f %9.3f %12.3f %12.3f\n", r.name, r.time.cpu, r.time.wall, e.worst, e.worst_lowest);
  }
  std::printf("  (errors in units of eps|T|, eps = 2^-52; reference: long double bisection, %.1f s wall)\n",
              ref_time.wall);
  return 0;
}
