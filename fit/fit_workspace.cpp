#include "fit/fit_workspace.hpp"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <new>
#include <string>

#include "common/run.hpp"

namespace u3 {

namespace {

std::string too_large(int N, int dim, double bytes, const char* why) {
  char text[256];
  std::snprintf(text, sizeof text,
                "u3fit: the block N = %d, l = 0 has dimension %d; its work matrices need %.1f GB, %s", N, dim,
                bytes / 1e9, why);
  return text;
}

}  // namespace

void FitWorkspace::prepare(int N) {
  if (N == N_) return;
  const int dim = block_dim(N, 0);
  const double n = dim;
  // Five dense matrices (ham, w2mat, w4mat, w2w2barmat and the assignment's
  // trial matrix) and the eigensolver's workspace of about 4n² + 2n·lg n
  // + 21n doubles (lg n < 32 here).
  const double solver_work = 4.0 * n * n + 85.0 * n;
  const double bytes = (5.0 * n * n + solver_work) * sizeof(double);
  if (solver_work > static_cast<double>(INT_MAX))
    throw FatalError(too_large(N, dim, bytes, "beyond the index range of LAPACK"));
  const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGE_SIZE));
  if (memory > 0 && bytes > memory) throw FatalError(too_large(N, dim, bytes, "more than this machine has"));
  try {
    const std::size_t elements = static_cast<std::size_t>(dim) * static_cast<std::size_t>(dim);
    // Release the old storage first, so that the old and new never coexist.
    N_ = -1;
    ld_ = 0;
    ham_ = {};
    w2mat_ = {};
    w4mat_ = {};
    w2w2barmat_ = {};
    ham_.assign(elements, 0.0);
    w2mat_.assign(elements, 0.0);
    w4mat_.assign(elements, 0.0);
    w2w2barmat_.assign(elements, 0.0);
    eigval.assign(static_cast<std::size_t>(dim), 0.0);
    qlabel.assign(static_cast<std::size_t>(dim), 0);
    assignment.reserve(dim);
  } catch (const std::bad_alloc&) {
    throw FatalError(too_large(N, dim, bytes, "more than can be allocated"));
  }
  N_ = N;
  ld_ = dim;
}

}  // namespace u3
