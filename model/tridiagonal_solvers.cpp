#include "model/tridiagonal_solvers.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "common/cores.hpp"
#include "common/lapack.hpp"
#include "common/run.hpp"

namespace u3::model {

namespace {

// T as the Sturm counts read it: the diagonal, the squares of the
// off-diagonal and the pivot floor.
struct SturmMatrix {
  const double* d;
  const double* e2;
  std::size_t n;
  double pivmin;
};

// The number of eigenvalues of T below each of kShifts shifts, counted side
// by side: one recurrence alone waits on each of its divisions, several
// overlap them. A pivot smaller than pivmin counts as −pivmin, as in
// LAPACK's bisection.
constexpr int kShifts = 8;
void counts_below(const SturmMatrix& t, const double (&x)[kShifts], int (&below)[kShifts]) {
  double q[kShifts];
  for (int k = 0; k < kShifts; ++k) {
    q[k] = t.d[0] - x[k];
    if (std::fabs(q[k]) < t.pivmin) q[k] = -t.pivmin;
    below[k] = q[k] < 0.0;
  }
  for (std::size_t i = 1; i < t.n; ++i) {
    for (int k = 0; k < kShifts; ++k) {
      q[k] = (t.d[i] - x[k]) - t.e2[i - 1] / q[k];
      if (std::fabs(q[k]) < t.pivmin) q[k] = -t.pivmin;
      below[k] += q[k] < 0.0;
    }
  }
}

// Whether each of levels first … last − 1 (ascending, 0-based) is proven
// within radius of the eigenvalue of its rank: fewer than i + 1
// eigenvalues lie below level i − radius, and at least i + 1 below
// level i + radius.
void prove_levels(const SturmMatrix& t, const double* level, std::size_t first, std::size_t last, double radius,
                  std::vector<char>& proven) {
  constexpr std::size_t kLevels = kShifts / 2;
  for (std::size_t base = first; base < last; base += kLevels) {
    double x[kShifts];
    int below[kShifts];
    for (std::size_t j = 0; j < kLevels; ++j) {
      const std::size_t i = std::min(base + j, last - 1);
      x[2 * j] = level[i] - radius;
      x[2 * j + 1] = level[i] + radius;
    }
    counts_below(t, x, below);
    for (std::size_t j = 0; j < kLevels && base + j < last; ++j) {
      const std::size_t i = base + j;
      proven[i] = static_cast<std::size_t>(below[2 * j]) <= i && static_cast<std::size_t>(below[2 * j + 1]) > i;
    }
  }
}

// Small blocks have every level bisected: it costs them little, and their
// levels stay those of full bisection to the last digit.
constexpr int kBisectAllUpTo = 1000;

// Each level of level[0 … n − 1] (ascending, close to T's) proven within
// radius of the eigenvalue of its rank keeps its value (when there are more
// than kBisectAllUpTo); dlarrj bisects the others from brackets about them
// (widened until their counts hold) to a half-width of 2^-52·|level|. The
// threads take the levels in runs of kRun, each its next run as it finishes
// the last, not one fixed share each: the levels near 0 at xi = 1 need more
// bisection than the rest. A level's result does not depend on the run it
// is taken in.
void refine_levels(const SturmMatrix& t, double spdiam, double radius, double* level) {
  const int dim = static_cast<int>(t.n);
  const double rtol = dlamch_("P", 1);
  std::vector<char> proven(t.n, 0);
  std::vector<double> werr(t.n, 2.0 * radius);
  constexpr int kRun = 64;
  const int parts = std::min(available_cores(), (dim + kRun - 1) / kRun);
  std::atomic<int> next_run{0};
  // dlarrj indexes its workspace by level, so each part has its own.
  std::vector<std::vector<double>> works(static_cast<std::size_t>(parts), std::vector<double>(2 * t.n));
  std::vector<std::vector<int>> iworks(static_cast<std::size_t>(parts), std::vector<int>(2 * t.n));
  run_parts(parts, [&](int part) {
    double* work = works[static_cast<std::size_t>(part)].data();
    int* iwork = iworks[static_cast<std::size_t>(part)].data();
    for (;;) {
      const int start = next_run.fetch_add(kRun);
      if (start >= dim) return;
      const int end = std::min(dim, start + kRun);
      if (dim > kBisectAllUpTo)
        prove_levels(t, level, static_cast<std::size_t>(start), static_cast<std::size_t>(end), radius, proven);
      for (int i = start; i < end;) {
        int j = i;
        while (j < end && !proven[static_cast<std::size_t>(j)]) ++j;
        if (j > i) {
          int first = i + 1, last = j, offset = 0, status = 0;
          dlarrj_(&dim, t.d, t.e2, &first, &last, &rtol, &offset, level, werr.data(), work, iwork, &t.pivmin, &spdiam,
                  &status);
        }
        i = std::max(j, i + 1);
      }
    }
  });
  // A bisected level may pass a proven neighbour within the radius.
  std::sort(level, level + t.n);
}

// Where dsterf's origin goes. Its errors on these blocks depend on the
// direction it sweeps T, which it chooses by the magnitudes of the first and
// last diagonal elements: measured over xi = 0.05 … 1 and both signs of eps,
// they stay within a few eps‖T‖ for some 95 % of the levels when the origin
// lies past the midpoint of d[0] and d[dim − 1] on d[0]'s side, and as near
// the middle of the spectrum as that allows (else one level in three to
// one in two is further off). When the two ends are about equal (xi = 1),
// the middle of the spectrum.
double sterf_origin(double first, double last, double lowest, double spread) {
  const double midpoint = 0.5 * (first + last), middle = lowest + 0.5 * spread, margin = 0.05 * spread;
  if (first >= last) return midpoint + margin <= first ? std::max(middle, midpoint + margin) : middle;
  return midpoint - margin >= first ? std::min(middle, midpoint - margin) : middle;
}

// Every level of T by bisection (dstevx, range "A"), for when dsterf fails.
void bisect_levels(int dim, double* d, double* e) {
  const std::size_t n = static_cast<std::size_t>(dim);
  const double abstol = 2.0 * dlamch_("S", 1), vl = 0.0, vu = 0.0;
  const int il = 0, iu = 0, ldz = 1;
  std::vector<double> levels(n), work(5 * n);
  std::vector<int> iwork(5 * n), failed(n);
  double z = 0.0;  // not referenced with jobz "N"
  int found = 0, info = 0;
  dstevx_("N", "A", &dim, d, e, &vl, &vu, &il, &iu, &abstol, &found, levels.data(), &z, &ldz, work.data(),
          iwork.data(), failed.data(), &info, 1, 1);
  check_converged("dstevx", info);
  std::copy(levels.begin(), levels.end(), d);
}

}  // namespace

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
  // A power of two, so that scaling adds no rounding of its own.
  if (tnrm > 0.0 && tnrm < rmin) sigma = std::exp2(std::ceil(std::log2(rmin / tnrm)));
  else if (tnrm > rmax) sigma = std::exp2(std::floor(std::log2(rmax / tnrm)));
  if (sigma != 1.0) {
    for (std::size_t k = 0; k < n; ++k) d[k] *= sigma;
    for (std::size_t k = 0; k + 1 < n; ++k) e[k] *= sigma;
  }

  // What the counts need of T: its diagonal, the squares of its
  // off-diagonal, the pivot floor and the spread of Gershgorin's discs.
  const std::vector<double> diagonal(d, d + n), offdiagonal(e, e + n - 1);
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

  if (e2max == 0.0) {
    // A diagonal T (dim 1, or xi = 0) has its levels exactly.
    std::sort(d, d + n);
  } else {
    // From a well-placed origin most of dsterf's levels come out within the
    // radius below and need only their proof.
    const double origin = sterf_origin(d[0], d[n - 1], lowest, spdiam);
    for (std::size_t k = 0; k < n; ++k) d[k] -= origin;
    int info = 0;
    dsterf_(&dim, d, e, &info);
    if (info != 0) {
      std::copy(diagonal.begin(), diagonal.end(), d);
      std::copy(offdiagonal.begin(), offdiagonal.end(), e);
      bisect_levels(dim, d, e);
    } else {
      for (std::size_t k = 0; k < n; ++k) d[k] += origin;
      double norm = 0.0;
      for (std::size_t k = 0; k < n; ++k) norm = std::max(norm, std::fabs(d[k]));
      refine_levels(SturmMatrix{diagonal.data(), e2.data(), n, pivmin}, spdiam, 2.0 * precision * norm, d);
    }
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
  check_converged("dstevx", info);
}

double largest_component_sign(const double* c, int dim) {
  int largest = 0;
  for (int i = 1; i < dim; ++i)
    if (std::fabs(c[i]) > std::fabs(c[largest])) largest = i;
  return c[largest] < 0.0 ? -1.0 : 1.0;
}

void make_largest_component_positive(MatrixView z, int dim, int count) {
  for (int j = 1; j <= count; ++j) {
    double* column = z.column(j);
    const double sign = largest_component_sign(column, dim);
    // Adding +0.0 turns −0.0 into +0.0 and leaves every other value as it is.
    for (int i = 0; i < dim; ++i) column[i] = sign * column[i] + 0.0;
  }
}

void check_converged(const char* routine, int info) {
  if (info > 0)
    throw FatalError(std::string(routine) + " did not converge on this block (status " + std::to_string(info) +
                     "); no levels are printed");
}

}  // namespace u3::model
