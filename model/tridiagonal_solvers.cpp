#include "model/tridiagonal_solvers.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <vector>

#include "common/cores.hpp"
#include "common/lapack.hpp"

namespace u3::model {

void tridiagonal_levels(int dim, double* d, double* e) {
  const std::size_t n = static_cast<std::size_t>(dim);
  // The scaling bounds of dstevx.
  const double safmin = dlamch_("S", 1), precision = dlamch_("P", 1);
  const double smlnum = safmin / precision;
  const double rmin = std::sqrt(smlnum), rmax = std::min(std::sqrt(1.0 / smlnum), 1.0 / std::sqrt(std::sqrt(safmin)));
  double tnrm = 0.0;
  for (std::size_t k = 0; k < n; ++k) tnrm = std::max(tnrm, std::fabs(d[k]));
  for (std::size_t k = 0; k + 1 < n; ++k) tnrm = std::max(tnrm, std::fabs(e[k]));
  double sigma = 1.0;
  if (tnrm > 0.0 && tnrm < rmin) sigma = rmin / tnrm;
  else if (tnrm > rmax) sigma = rmax / tnrm;
  if (sigma != 1.0) {
    for (std::size_t k = 0; k < n; ++k) d[k] *= sigma;
    for (std::size_t k = 0; k + 1 < n; ++k) e[k] *= sigma;
  }

  // What the bisection needs of T: its diagonal, the squares of its
  // off-diagonal, the pivot floor and the spread of Gershgorin's discs.
  const std::vector<double> diagonal(d, d + n);
  std::vector<double> e2(std::max<std::size_t>(1, n - 1), 0.0);
  double e2max = 0.0, lowest = d[0], highest = d[0];
  for (std::size_t k = 0; k < n; ++k) {
    const double left = k > 0 ? std::fabs(e[k - 1]) : 0.0, right = k + 1 < n ? std::fabs(e[k]) : 0.0;
    lowest = std::min(lowest, d[k] - left - right);
    highest = std::max(highest, d[k] + left + right);
    if (k + 1 < n) {
      e2[k] = e[k] * e[k];
      e2max = std::max(e2max, e2[k]);
    }
  }
  const double pivmin = safmin * std::max(1.0, e2max), spdiam = highest - lowest;

  int info = 0;
  dsterf_(&dim, d, e, &info);
  double norm = 0.0;
  for (std::size_t k = 0; k < n; ++k) norm = std::max(norm, std::fabs(d[k]));
  // A diagonal T (dim 1, or xi = 0) has its levels exactly, sorted; any
  // other has levels of size ‖T‖.
  if (e2max > 0.0) {
    // Brackets wider than the tolerance, so that dlarrj proves every one
    // (it takes a bracket already narrower than rtol·|level| as it stands).
    const double rtol = precision;
    std::vector<double> werr(n, 4.0 * precision * norm);
    // The threads take the levels in runs of kRun, each its next run as it
    // finishes the last, not one fixed share each: the levels near 0 take
    // more sweeps than the others, and at xi = 1 fixed halves left one
    // thread working alone for a quarter of the time. A level's result does
    // not depend on the run it is refined in.
    constexpr int kRun = 64;
    const int parts = std::min(available_cores(), (dim + kRun - 1) / kRun);
    std::atomic<int> next_run{0};
    // dlarrj indexes its workspace by level, so each part has its own.
    std::vector<std::vector<double>> works(static_cast<std::size_t>(parts), std::vector<double>(2 * n));
    std::vector<std::vector<int>> iworks(static_cast<std::size_t>(parts), std::vector<int>(2 * n));
    run_parts(parts, [&](int part) {
      std::vector<double>& work = works[static_cast<std::size_t>(part)];
      std::vector<int>& iwork = iworks[static_cast<std::size_t>(part)];
      for (;;) {
        const int start = next_run.fetch_add(kRun);
        if (start >= dim) return;
        int first = start + 1, last = std::min(dim, start + kRun), offset = 0, status = 0;
        dlarrj_(&dim, diagonal.data(), e2.data(), &first, &last, &rtol, &offset, d, werr.data(), work.data(),
                iwork.data(), &pivmin, &spdiam, &status);
      }
    });
  }
  if (sigma != 1.0)
    for (std::size_t k = 0; k < n; ++k) d[k] /= sigma;
}

void tridiagonal_eigenpairs(int dim, const double* d, const double* e, double* w, MatrixView z) {
  const std::size_t n = static_cast<std::size_t>(dim);
  std::vector<double> diagonal(d, d + n), offdiagonal(n, 0.0);
  std::copy(e, e + n - 1, offdiagonal.begin());
  const double vl = 0.0, vu = 0.0;  // not referenced by range "A"
  const int il = 0, iu = 0, ldz = z.ld();
  int found = 0, info = 0;
  {
    std::vector<double> work(18 * n);
    std::vector<int> iwork(10 * n), support(2 * n);
    const int lwork = static_cast<int>(work.size()), liwork = static_cast<int>(iwork.size());
    int tryrac = 0;  // no gain in accuracy on these blocks, a third more time
    dstemr_("V", "A", &dim, diagonal.data(), offdiagonal.data(), &vl, &vu, &il, &iu, &found, w, z.data(), &ldz, &dim,
            support.data(), &tryrac, work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1);
  }
  if (info == 0 && found == dim) return;
  // dstemr destroyed its copies; dstevx works on fresh ones.
  std::copy(d, d + n, diagonal.begin());
  std::copy(e, e + n - 1, offdiagonal.begin());
  const double abstol = 2.0 * dlamch_("S", 1);
  std::vector<double> work(5 * n);
  std::vector<int> iwork(5 * n), failed(n);
  dstevx_("V", "A", &dim, diagonal.data(), offdiagonal.data(), &vl, &vu, &il, &iu, &abstol, &found, w, z.data(), &ldz,
          work.data(), iwork.data(), failed.data(), &info, 1, 1);
}

void make_largest_component_positive(MatrixView z, int dim, int count) {
  for (int j = 1; j <= count; ++j) {
    double* column = z.column(j);
    int largest = 0;
    for (int i = 1; i < dim; ++i)
      if (std::fabs(column[i]) > std::fabs(column[largest])) largest = i;
    const double sign = column[largest] < 0.0 ? -1.0 : 1.0;
    // Adding +0.0 turns −0.0 into +0.0 and leaves every other value as it is.
    for (int i = 0; i < dim; ++i) column[i] = sign * column[i] + 0.0;
  }
}

}  // namespace u3::model
