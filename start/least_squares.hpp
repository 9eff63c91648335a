// The least-squares search: many starts from the region the model defines,
// each run to convergence by GSL's trust-region solver on the residuals
// (E_calc − E_exp)/σ of u3fit's evaluation, and the distinct minima they
// reach.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "algebra/hamiltonian.hpp"
#include "common/progress.hpp"
#include "minuit/core/limit_transform.hpp"
#include "predict/level_class.hpp"
#include "start/fit_problem.hpp"
#include "start/model_fit.hpp"

namespace u3::start {

using Coefficients = std::array<double, kHamparSlots>;

// How far, as a fraction of the span of the fitted energies, a free
// coefficient of its natural size moves the fitted levels at most.
inline constexpr double kNaturalShift = 0.5;

// natural_sizes — the natural size of each coefficient at this N: the size
// that moves the fitted levels by at most kNaturalShift times the span of
// their energies, kNaturalShift·span / max_i |∂E_i/∂P_k|, the derivatives
// taken at `at`: the search takes the model at xi = 1/2 with the best
// minimum's eps, midway between the two limits, where no symmetry hides an
// operator (at xi = 1 the levels do not move with P11 to first order). A coefficient that moves no
// fitted level (an l² term with l = 0 data only) gets 0. The derivatives
// are differences with a step that moves the levels by about 1e-7 of
// their span, from each operator's largest element on block (N, 0).
Coefficients natural_sizes(Evaluator& evaluator, int N, const Hampar& at);

// search_scale — the natural sizes the search works with: natural_sizes
// at the model at xi = 1/2 with the best minimum's eps (1 without minima).
Coefficients search_scale(Evaluator& evaluator, const std::vector<ModelMinimum>& model);

// residual_jacobian — ∂r_i/∂P_k, r the residuals of `evaluator`, for the
// coefficients `free` at `at`, into J (row i, column j for free[j],
// row-major, size() × free.size()); r holds the residuals at `at`.
// Forward differences with the step h_j = step[j]: the natural sizes, and
// the search's Jacobian where the exact one does not hold.
void residual_jacobian(Evaluator& evaluator, const Hampar& at, std::span<const int> free,
                       std::span<const double> step, std::span<const double> r, std::span<double> J);

// scaled_jacobian — the Jacobian in the search's units, ∂r_i/∂x_j with
// x_j = P_k/scale_k for k = free[j], into J (row-major, size() × free.size()):
// from the exact derivatives when given (rows of ∂r_i/∂P_k, as
// Evaluator::residuals_and_jacobian gives them), else by forward
// differences at `at`, whose residuals are r, with steps of 1e-6 of the
// larger of x_j and 1.
void scaled_jacobian(Evaluator& evaluator, const Hampar& at, std::span<const int> free, const Coefficients& scale,
                     std::span<const double> r, const std::vector<CoefficientGradient>* exact, std::span<double> J);

// The limits of the coefficients, as the command stream gives them: a
// limited coefficient is searched through the minimiser's sine transform
// (minuit/core/limit_transform.hpp), so that every step stays within them.
using CoefficientLimits = std::array<minuit::Limits, kHamparSlots>;
CoefficientLimits limits_of(const Definitions& definitions);

// gsl_callback — work (returning GSL's code) run inside one of GSL's
// callbacks: an exception must not unwind GSL's C frames, so it ends here,
// its text in failure, and GSL gets GSL_EBADFUNC: the run then ends as not
// converged, with the reason.
int gsl_callback(std::string& failure, const std::function<int()>& work);

// One start run to its end.
struct StartRun {
  Hampar start{}, hampar{};
  double chi2 = 0.0;
  bool converged = false;
  // Why an evaluation failed (a refused block, an eigensolver's failure):
  // the run then ends as not converged; "" otherwise.
  std::string failure;
  // The warnings of its evaluations, each block's once, and how many
  // repeats were passed over (Evaluator::warnings).
  std::vector<std::string> warnings;
  long repeated_warnings = 0;
  // Evaluations of the calculated levels: one per residual vector, its
  // exact Jacobian included; a Jacobian by differences adds one per free
  // coefficient.
  long evaluations = 0;
};

// least_squares_run — GSL's Levenberg–Marquardt (gsl_multifit_nlinear, trust
// region, Moré's scaling of the Jacobian's columns) from `start` over the
// coefficients `free`, in units of `scale` (the natural sizes), or, for a
// coefficient with limits, in the sine transform's internal value, with the
// exact Jacobian (Evaluator::residuals_and_jacobian; forward differences
// where it does not hold). Converged: the solver's test on the step or gradient met, or no further
// decrease possible; not converged: 200 iterations, residuals that are
// not finite, or an evaluation that failed (its reason in failure: no
// exception crosses GSL's frames). Its own evaluator: the result depends
// on the start only. A start on or beyond a limit starts just inside it.
StartRun least_squares_run(const FitProblem& problem, const Hampar& start, std::span<const int> free,
                           const Coefficients& scale, const CoefficientLimits& limits = {});

struct SearchOptions {
  int starts = 32;
  std::uint64_t seed = 1;
  int threads = 1;
};

// draw_starts — the starts, reproducible from the seed: round the model
// minima, each with its own sign of P11 and the other; P11 and P23 within
// ±50 % of the model's values (at least half a natural size), every other
// free coefficient uniform within ± its natural size, each held one at its
// definition's value; a limited one drawn outside its limits is drawn
// uniformly between them instead, with the same deviate.
std::vector<Hampar> draw_starts(const std::vector<ModelMinimum>& model, const Definitions& definitions,
                                const Coefficients& scale, const SearchOptions& options);

struct SearchMinimum {
  double chi2 = 0.0;
  int dof = 0;
  LevelClass level_class = LevelClass::physical;
  int starts = 0;                  // how many starts reached it
  long evaluations_median = 0;     // over those starts
  Hampar hampar{};
  std::vector<int> at_limit;       // the coefficients on one of their limits (within 1e-4 of their span)
};

struct SearchResult {
  std::vector<int> free;           // the searched coefficients (indices 0 … 13)
  Coefficients scale{};            // their natural sizes
  std::vector<SearchMinimum> minima;  // distinct, best first
  int not_converged = 0;
  std::vector<StartRun> runs;           // every start, in the order drawn
  // The warnings of the evaluations that took the natural sizes.
  std::vector<std::string> warnings;
  long repeated_warnings = 0;
};

// search — the whole search: natural sizes at the best model minimum, the
// starts, the runs on options.threads threads (the result does not depend
// on their number), and the minima merged: two runs reach one minimum when
// their chi-squares agree within 1e-6 relative and every coefficient
// within 1e-3 relative or 1e-6 natural sizes.
// Throws InputError when no coefficient that moves a fitted level is free,
// or fewer levels are fitted than coefficients are free.
// Turns GSL's handler that aborts on an error off, as model_minima does.
// progress, when given, takes a step per start ended, noting the minima
// found so far.
SearchResult search(const FitProblem& problem, const Definitions& definitions,
                    const std::vector<ModelMinimum>& model, const SearchOptions& options,
                    Progress* progress = nullptr);

}  // namespace u3::start
