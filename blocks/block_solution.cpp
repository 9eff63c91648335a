#include "blocks/block_solution.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>
#include <string>

#include <unistd.h>

#include "common/run.hpp"

namespace u3 {

namespace {

std::string too_large(int N, int dim, double bytes, const char* why) {
  char text[256];
  std::snprintf(text, sizeof text,
                "the block N = %d, l = 0 has dimension %d; its work matrices need %.1f GB, %s", N, dim,
                bytes / 1e9, why);
  return text;
}

}  // namespace

namespace {

// The eigensolver's workspace of about 4n² + 2n·lg n + 21n doubles for a
// block of dimension n (lg n < 32 here).
double solver_work(double n) { return 4.0 * n * n + 85.0 * n; }

}  // namespace

double BlockWorkspace::bytes_needed(int N) {
  const double n = block_dim(N, 0);
  // Seven dense matrices (ham, w2mat, w4mat, w2w2barmat and the assignment's
  // trial, state and overlap matrices) and the eigensolver's workspace.
  return (7.0 * n * n + solver_work(n)) * sizeof(double);
}

int BlockWorkspace::at_once(int threads, int N) {
  const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGE_SIZE));
  // One workspace more than threads: a block solved before the one ahead
  // of it holds its workspace until its turn to finish, and the spare lets
  // its thread go on with the next block meanwhile.
  int width = threads > 1 ? threads + 1 : 1;
  if (memory > 0) width = std::min(width, std::max(1, static_cast<int>(0.5 * memory / bytes_needed(N))));
  return width;
}

void BlockWorkspace::check_size(int N) {
  const int dim = block_dim(N, 0);
  const double bytes = bytes_needed(N);
  if (solver_work(dim) > static_cast<double>(INT_MAX))
    throw FatalError(too_large(N, dim, bytes, "beyond the index range of LAPACK"));
  const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGE_SIZE));
  if (memory > 0 && bytes > memory) throw FatalError(too_large(N, dim, bytes, "more than this machine has"));
}

void BlockWorkspace::prepare(int N) {
  if (N == N_) return;
  check_size(N);
  const int dim = block_dim(N, 0);
  const double bytes = bytes_needed(N);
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

void solve_block(bool bent, const Hampar& hampar, int N, int l, BlockWorkspace& ws, BlockMemory& memory,
                 Printout print) {
  // Linear-case states lie near the block basis, bent-case states near the
  // eigenstates of W², spread over it: the band solver is chosen for that.
  ws.solver().expect(bent ? EigenvectorShape::spread : EigenvectorShape::near_basis);
  const int width = hbldu3gen(hampar, N, l, ws.ham(), ws.w2mat(), ws.w4mat(), ws.w2w2barmat(), print);
  const int dim = block_dim(N, l);
  double* const eigval = ws.eigval.data();
  ws.solver().solve(ws.ham(), dim, width, eigval);
  if (print.shows(3)) {
    print.trace(3, "Hamiltonian eigenvalues");
    for (int i = 1; i <= dim; ++i) print.trace(3, i, eigval[i - 1]);
  }
  assgnu3(bent, hampar, N, l, ws.w2mat(), ws.w4mat(), ws.w2w2barmat(), ws.ham(), eigval, ws.qlabel.data(),
          ws.assignment, memory, print);
}

int e_min_state(bool bent, bool eminl, int l, std::span<const int> qlabel) {
  if (!eminl && l != 0) return -1;
  const int lowest = bent ? 0 : l;
  int found = -1;
  for (std::size_t i = 0; i < qlabel.size(); ++i)
    if (qlabel[i] == lowest) found = static_cast<int>(i);
  return found;
}

}  // namespace u3
