#include "blocks/largest_component.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace u3 {

void maxcu3(bool bent, int N, int l, MatrixView M, int dim, int* labels, bool& fail, Printout print) {
  print.trace(3, "SUBROUTINE MAXC");
  fail = false;
  for (int i = 1; i <= dim; ++i) {
    labels[i - 1] = -1;
    double best = 0.0;
    int jmax = 0;
    for (int j = 1; j <= dim; ++j) {
      const double square = M(j, i) * M(j, i);
      if (square > best) {
        best = square;
        jmax = j;
      }
    }
    // A column without a positive square (NaN components) has no label and
    // fails through its best of 0.
    const int candidate = jmax > 0 ? reference_label(bent, N, l, jmax) : -1;
    if (jmax > 0 && std::find(labels, labels + (i - 1), candidate) != labels + (i - 1)) fail = true;
    if (best < 0.5) fail = true;
    labels[i - 1] = candidate;
  }
}

void label_by_largest_remaining(bool bent, int N, int l, MatrixView M, int dim, int* labels) {
  const std::size_t n = static_cast<std::size_t>(dim);
  auto key = [&](std::size_t p) {
    const double c = M(static_cast<int>(p % n) + 1, static_cast<int>(p / n) + 1);
    const double square = c * c;
    return std::isnan(square) ? -1.0 : square;
  };
  // Only reached when scaling gave up, so the one allocation of the
  // assignment lives here rather than in the work sized for every block.
  std::vector<std::size_t> order(n * n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) > key(b); });
  std::vector<unsigned char> state_done(n, 0), reference_done(n, 0);
  std::size_t left = n;
  for (std::size_t p : order) {
    const std::size_t j = p % n, i = p / n;
    if (state_done[i] || reference_done[j]) continue;
    state_done[i] = reference_done[j] = 1;
    labels[i] = reference_label(bent, N, l, static_cast<int>(j) + 1);
    if (--left == 0) break;
  }
}

}  // namespace u3
