#include "minuit/core/minimum_state.hpp"

namespace minuit {

void MinimumState::insert(std::size_t i, const InternalParameter& p) {
  auto at = [i](std::vector<double>& v, double value) { v.insert(v.begin() + static_cast<long>(i), value); };
  at(x, p.x);
  at(grd, p.grd);
  at(g2, p.g2);
  at(gstep, p.gstep);
  at(dirin, p.dirin);
  at(werr, p.werr);
  forget_matrix();
}

void MinimumState::erase(std::size_t i) {
  auto at = [i](std::vector<double>& v) { v.erase(v.begin() + static_cast<long>(i)); };
  at(x);
  at(grd);
  at(g2);
  at(gstep);
  at(dirin);
  at(werr);
  // Fixing a parameter conditions the matrix on it (what inverting, deleting
  // and re-inverting would give) rather than just dropping its row.
  if (matrix != MatrixStatus::None && v.size() == x.size() + 1) v = v.conditioned_without(i);
  else forget_matrix();
}

void MinimumState::forget_matrix() {
  v = SymMatrix(x.size());
  matrix = MatrixStatus::None;
  dcovar = 1.0;
  edm = kBigEdm;
}

}  // namespace minuit
