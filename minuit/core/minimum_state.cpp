/*
 * Keeps the per-parameter vectors of MinimumState in step when a parameter is added or removed,
 * and turns a status into its printed word. insert and erase touch all six vectors at the same
 * index, so they stay of equal length; insert always drops the matrix, while erase keeps a
 * conditioned matrix only when one existed with a row for the removed parameter.
 */
#include "minuit/core/minimum_state.hpp"

namespace minuit {

void MinimumState::insert(std::size_t i, const InternalParameter& p) {
  // The index i must be at most npar(); i equal to npar() appends at the end.
  auto at = [i](std::vector<double>& v, double value) { v.insert(v.begin() + static_cast<long>(i), value); };
  at(x, p.x);
  at(grd, p.grd);
  at(g2, p.g2);
  at(gstep, p.gstep);
  at(dirin, p.dirin);
  at(werr, p.werr);
  // The new parameter has no row in V, so the matrix, its status, dcovar and EDM are reset rather
  // than padded.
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
  // Sized from x, which insert and erase have already changed, so V takes the new number of
  // parameters.
  v = SymMatrix(x.size());
  matrix = MatrixStatus::None;
  dcovar = 1.0;
  edm = kBigEdm;
}

std::string_view status_word(StatusWord status) {
  switch (status) {
    case StatusWord::Initialize: return "INITIALIZE";
    case StatusWord::Undefined: return "UNDEFINED";
    case StatusWord::Reset: return "RESET";
    case StatusWord::NewValues: return "NEW VALUES";
    case StatusWord::NewLimits: return "NEW LIMITS";
    case StatusWord::NoChange: return "NO CHANGE";
    case StatusWord::Initiate: return "INITIATE";
    case StatusWord::Progress: return "PROGRESS";
    case StatusWord::Improvement: return "IMPROVEMNT";
    case StatusWord::Converged: return "CONVERGED";
    case StatusWord::Failed: return "FAILED";
    case StatusWord::CallLimit: return "CALL LIMIT";
    case StatusWord::NotPosDef: return "NOT POSDEF";
    case StatusWord::Ok: return "OK";
    case StatusWord::Unchanged: return "UNCHANGED";
    case StatusWord::Successful: return "SUCCESSFUL";
    case StatusWord::Failure: return "FAILURE";
    case StatusWord::Problems: return "PROBLEMS";
    case StatusWord::NewMinimum: return "NEW MINIMU";
    case StatusWord::Improved: return "IMPROVED";
    case StatusWord::Incomplete: return "INCOMPLETE";
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

}  // namespace minuit
