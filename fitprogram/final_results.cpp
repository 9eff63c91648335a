/*
 * Builds the results file's content at the final call: the evaluation's part comes from
 * evaluation_results, then each of the kHamparSlots parameter slots is filled from the minimiser
 * (free flag, error, MINOS errors, limits). The covariance is attached only when its dimension
 * matches the free slots, and the degrees of freedom and status fields finish the record.
 */
#include "fitprogram/final_results.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "fit/final_evaluation.hpp"

namespace u3 {

FitResults collect_results(const Evaluation& e, std::span<const double> xval,
                           const minuit::MinimizerView& minimizer) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  FitResults r = evaluation_results(e, xval);

  // The free parameters in the minimiser's internal order, the order of its
  // matrix.
  std::vector<std::pair<int, std::string>> free;
  for (int k = 1; k <= kHamparSlots; ++k) {
    const minuit::MinimizerView::Parameter p = minimizer.parameter(k);
    ResultsParameter& q = r.parameters[static_cast<std::size_t>(k - 1)];
    q.free = p.kind == minuit::MinimizerView::ParameterKind::variable;
    if (q.free) {
      q.error = p.error;
      free.emplace_back(p.internal, q.name);
    }
    const minuit::MinimizerView::MinosErrors minos = minimizer.minos_errors(k);
    // A MINOS side the minimiser has not computed is recorded as NaN.
    q.minos_lower = minos.negative.value_or(kNone);
    q.minos_upper = minos.positive.value_or(kNone);
    if (p.limited) q.limits = std::array<double, 2>{p.lower, p.upper};
  }
  // Sorting the pairs orders them by internal index, so the names follow the covariance matrix's
  // rows.
  std::sort(free.begin(), free.end());

  const minuit::MinimizerView::Status status = minimizer.status();
  const std::vector<double> matrix = minimizer.covariance();
  const std::size_t n = static_cast<std::size_t>(status.npari);
  // Only the fourteen coefficients are the fit's; a matrix over more
  // parameters than those is not one the results file can describe.
  if (!matrix.empty() && free.size() == n) {
    ResultsCovariance c;
    for (const auto& [internal, name] : free) c.names.push_back(name);
    c.matrix = matrix;
    c.status = matrix_status_word(status.istat);
    c.edm = status.edm;
    c.errdef = status.errdef;
    r.covariance = std::move(c);
  }

  r.n_free = static_cast<int>(free.size());
  r.dof = r.n_data - r.n_free;
  // For example, 20 data and 5 free parameters give dof 15 and chi2 / 15.
  r.chi2_per_dof = r.dof > 0 ? r.chi2 / r.dof : kNone;
  r.minimizer_status = status.word;
  r.converged = status.settled;
  r.calls = status.calls;
  return r;
}

}  // namespace u3
