/*
 * Searches for least-squares minima of u3fit's residuals from many drawn starts. search first
 * takes each coefficient's natural size from forward differences (natural_sizes,
 * residual_jacobian), keeps the free coefficients that move a fitted level, and draws the starts
 * (draw_starts). Threads then take the start indices one at a time, and each runs
 * least_squares_run on its own Evaluator. GSL's solver calls residuals_f and then residuals_df
 * through a RunContext, which caches the last evaluation so the Jacobian comes from the
 * eigenvectors of that same evaluation. The converged runs are sorted by chi-square and merged
 * into distinct minima with same_minimum.
 */
#include "start/least_squares.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <random>
#include <stdexcept>

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_multifit_nlinear.h>

#include "algebra/block.hpp"
#include "algebra/hamiltonian.hpp"
#include "common/cores.hpp"
#include "common/run.hpp"

namespace u3::start {

namespace {

// The span of the fitted energies, the scale every natural size refers to.
double energy_span(const Evaluator& ev) {
  // With no fitted levels, or all of them at 0, the span stays 0 and 1 is returned, so no later
  // division by the span is by 0; energies 0.5 and 2.0 give a span of 2.
  double lo = 0.0, hi = 0.0;  // the reference level is at 0
  for (std::size_t i = 0; i < ev.size(); ++i) {
    lo = std::min(lo, ev.level(i).energy);
    hi = std::max(hi, ev.level(i).energy);
  }
  return hi > lo ? hi - lo : 1.0;
}

// The largest element of the operator ∂H/∂P_k on block (N, 0): its scale
// at this N (W² grows as N², W⁴ as N⁴).
double operator_scale(int N, int k) {
  const std::size_t dim = static_cast<std::size_t>(block_dim(N, 0));
  std::vector<double> d(dim, 0.0), e1(dim, 0.0), e2(dim, 0.0);
  Hampar unit{};
  unit[static_cast<std::size_t>(k)] = 1.0;
  // The three bands (diagonal and two off-diagonals) of the operator alone, since every other slot
  // is 0.
  hbldu3gen_band(unit, N, 0, d.data(), e1.data(), e2.data());
  double m = 0.0;
  for (std::size_t i = 0; i < dim; ++i) m = std::max({m, std::fabs(d[i]), std::fabs(e1[i]), std::fabs(e2[i])});
  // An operator with no element on this block falls back to 1, which keeps the step in
  // natural_sizes finite.
  return m > 0.0 ? m : 1.0;
}

}  // namespace

void residual_jacobian(Evaluator& ev, const Hampar& at, std::span<const int> free, std::span<const double> step,
                       std::span<const double> r, std::span<double> J) {
  const std::size_t n = ev.size(), p = free.size();
  std::vector<double> moved(n);
  for (std::size_t j = 0; j < p; ++j) {
    Hampar h = at;
    h[static_cast<std::size_t>(free[j])] += step[j];
    // The step as the machine holds it, not as asked.
    const double taken = h[static_cast<std::size_t>(free[j])] - at[static_cast<std::size_t>(free[j])];
    ev.residuals(h, moved);
    // J is row-major n × p, column j for free[j]; each column costs one more evaluation, counted
    // by the evaluator.
    for (std::size_t i = 0; i < n; ++i) J[i * p + j] = (moved[i] - r[i]) / taken;
  }
}

void scaled_jacobian(Evaluator& ev, const Hampar& at, std::span<const int> free, const Coefficients& scale,
                     std::span<const double> r, const std::vector<CoefficientGradient>* exact, std::span<double> J) {
  const std::size_t n = ev.size(), p = free.size();
  if (!exact) {
    std::vector<double> step(p);
    for (std::size_t j = 0; j < p; ++j) {
      const double size = scale[static_cast<std::size_t>(free[j])];
      // The step is 1e-6 of the larger of |x_j| and 1, in P units: at = 3 with size 2 gives x =
      // 1.5 and a step of 1e-6·1.5·2 = 3e-6.
      step[j] = 1e-6 * std::max(1.0, std::fabs(at[static_cast<std::size_t>(free[j])] / size)) * size;
    }
    residual_jacobian(ev, at, free, step, r, J);
  }
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < p; ++j) {
      const std::size_t k = static_cast<std::size_t>(free[j]);
      // Chain rule for x_j = P_k/scale_k: ∂r/∂x_j = ∂r/∂P_k · scale_k, whether the column is exact
      // or came from the differences just written into J.
      J[i * p + j] = (exact ? (*exact)[i][k] : J[i * p + j]) * scale[k];
    }
}

int gsl_callback(std::string& failure, const std::function<int()>& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "an evaluation failed";
  }
  // Reached only after an exception has been caught; failure keeps its text for the run's end.
  return GSL_EBADFUNC;
}

Coefficients natural_sizes(Evaluator& ev, int N, const Hampar& at) {
  const std::size_t n = ev.size();
  const double span = energy_span(ev);
  std::vector<double> r(n), J(n * kHamparSlots);
  ev.residuals(at, r);
  // Each operator's largest element on block (N, 0) sets a step that moves
  // the levels by about 1e-7 of their span whatever the operator's power of N.
  std::array<int, kHamparSlots> all{};
  std::array<double, kHamparSlots> step{};
  for (int k = 0; k < kHamparSlots; ++k) {
    all[static_cast<std::size_t>(k)] = k;
    // For example, span 10 and an operator whose largest element is 100 give a step of 1e-8.
    step[static_cast<std::size_t>(k)] = 1e-7 * span / operator_scale(N, k);
  }
  residual_jacobian(ev, at, all, step, r, J);
  Coefficients size{};
  for (int k = 0; k < kHamparSlots; ++k) {
    double d = 0.0;
    // A residual's derivative times its σ is |∂E_i/∂P_k|; d is its largest over the fitted levels.
    // With span 10 and d = 4 the size is 0.5·10/4 = 1.25.
    for (std::size_t i = 0; i < n; ++i)
      d = std::max(d, std::fabs(J[i * kHamparSlots + static_cast<std::size_t>(k)]) * ev.level(i).error);
    // Below this the coefficient moves no level beyond the evaluation's noise.
    size[static_cast<std::size_t>(k)] = d * step[static_cast<std::size_t>(k)] > 1e-10 * span ? kNaturalShift * span / d : 0.0;
  }
  return size;
}

}  // namespace u3::start

namespace u3::start {

namespace {

// What the solver's callbacks see: the coefficients held, the free ones in
// units of their natural size, or by their limits' internal value.
struct RunContext {
  Evaluator* ev;
  Hampar base;
  std::span<const int> free;
  const Coefficients* scale;
  const CoefficientLimits* limits;
  // The point, residuals and exact derivatives of the last f call (exact:
  // whether they hold there): the solver asks for the Jacobian where it
  // has just evaluated the residuals.
  std::vector<double> x_last, r;
  std::vector<CoefficientGradient> derivatives;
  bool exact = false;
  // Why an evaluation failed, for the run's end.
  std::string failure;

  // Limits are indexed by coefficient, j by position among the free ones.
  const minuit::Limits& limits_of(std::size_t j) const { return (*limits)[static_cast<std::size_t>(free[j])]; }

  Hampar coefficients(const gsl_vector* x) const {
    Hampar h = base;
    for (std::size_t j = 0; j < free.size(); ++j) {
      const std::size_t k = static_cast<std::size_t>(free[j]);
      const double xj = gsl_vector_get(x, j);
      // Unlimited coefficients are held in units of their natural size; limited ones as the sine
      // transform's internal angle.
      h[k] = limits_of(j).limited ? minuit::to_external(xj, limits_of(j)) : xj * (*scale)[k];
    }
    return h;
  }

  void evaluate_at(const gsl_vector* x) {
    r.resize(ev->size());
    derivatives.resize(ev->size());
    // Cleared first so that, if the evaluation throws, jacobian does not reuse residuals of an
    // earlier point.
    x_last.clear();
    exact = ev->residuals_and_jacobian(coefficients(x), r, derivatives);
    x_last.assign(x->data, x->data + x->size);
  }

  // The Jacobian in the solver's units into out (row-major, n × p).
  void jacobian(const gsl_vector* x, std::span<double> out) {
    // Re-evaluates when the solver asks at a point other than the last f call's; an empty x_last,
    // after a failed evaluation, forces it as well.
    if (r.size() != ev->size() || !std::equal(x_last.begin(), x_last.end(), x->data) || x_last.empty())
      evaluate_at(x);
    // exact false hands scaled_jacobian no derivatives, so it falls back to forward differences
    // around coefficients(x) with the cached r.
    scaled_jacobian(*ev, coefficients(x), free, *scale, r, exact ? &derivatives : nullptr, out);
    const std::size_t n = ev->size(), p = free.size();
    // scaled_jacobian multiplied every column by scale_k; for a limited coefficient the chain
    // factor divides that back out and multiplies by dP/dθ.
    for (std::size_t j = 0; j < p; ++j)
      if (limits_of(j).limited) {
        // From units of the natural size to the internal value.
        const double chain = minuit::dext_dint(gsl_vector_get(x, j), limits_of(j)) /
                             (*scale)[static_cast<std::size_t>(free[j])];
        for (std::size_t i = 0; i < n; ++i) out[i * p + j] *= chain;
      }
  }

};

int residuals_f(const gsl_vector* x, void* params, gsl_vector* f) {
  auto* c = static_cast<RunContext*>(params);
  return gsl_callback(c->failure, [&] {
    c->evaluate_at(x);
    for (std::size_t i = 0; i < f->size; ++i) {
      gsl_vector_set(f, i, c->r[i]);
      // The element is stored before the test, and the first non-finite residual stops the copy
      // with GSL_EBADFUNC.
      if (!std::isfinite(c->r[i])) return GSL_EBADFUNC;
    }
    return GSL_SUCCESS;
  });
}

// The Jacobian in the solver's units, where the residuals were just taken.
int residuals_df(const gsl_vector* x, void* params, gsl_matrix* J) {
  auto* c = static_cast<RunContext*>(params);
  return gsl_callback(c->failure, [&] {
    // The workspace's matrix is n × p, its rows contiguous.
    std::span<double> out(J->data, c->ev->size() * c->free.size());
    // The span aliases GSL's matrix storage directly, so the Jacobian is written in place with no
    // copy.
    c->jacobian(x, out);
    for (double e : out)
      if (!std::isfinite(e)) return GSL_EBADFUNC;
    return GSL_SUCCESS;
  });
}

double median(std::vector<long> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // For an even count this takes the upper of the two middle values: {3, 5, 7, 9} gives 7; an
  // empty vector gives 0.
  return static_cast<double>(v[v.size() / 2]);
}

// A reproducible uniform deviate in [−1, 1): the generator's top 53 bits.
double deviate(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-52 - 1.0; }

bool same_minimum(const StartRun& a, const StartRun& b, const Coefficients& scale) {
  // Chi-squares must agree within 1e-6 of the larger one, measured against at least 1 so that
  // chi-squares near 0 compare absolutely.
  if (std::fabs(a.chi2 - b.chi2) > 1e-6 * std::max(1.0, std::max(a.chi2, b.chi2))) return false;
  for (std::size_t k = 0; k < a.hampar.size(); ++k) {
    const double d = std::fabs(a.hampar[k] - b.hampar[k]);
    // A coefficient differs only if it fails both the 1e-3 relative and the 1e-6 natural-size
    // tests; with scale 0, any difference beyond the relative test counts.
    if (d > 1e-3 * std::max(std::fabs(a.hampar[k]), std::fabs(b.hampar[k])) && d > 1e-6 * scale[k]) return false;
  }
  return true;
}

}  // namespace

CoefficientLimits limits_of(const Definitions& definitions) {
  CoefficientLimits limits{};
  // Every coefficient left unlimited in the definitions keeps its value-initialised Limits.
  for (std::size_t k = 0; k < limits.size(); ++k)
    if (definitions[k].limited) limits[k] = {true, definitions[k].lower, definitions[k].upper};
  return limits;
}

StartRun least_squares_run(const FitProblem& problem, const Hampar& start, std::span<const int> free,
                           const Coefficients& scale, const CoefficientLimits& limits) {
  // A fresh evaluator per run: its assignment state, warnings and evaluation count belong to this
  // start alone.
  Evaluator ev(problem);
  const std::size_t n = ev.size(), p = free.size();
  // With fewer levels than free coefficients the least-squares problem is underdetermined.
  if (p == 0 || n < p) throw std::invalid_argument("least_squares_run needs free coefficients, no more than levels");
  RunContext context{&ev, start, free, &scale, &limits, {}, {}, {}, false, {}};
  StartRun run;
  run.start = start;
  run.hampar = start;

  gsl_multifit_nlinear_parameters params = gsl_multifit_nlinear_default_parameters();
  params.trs = gsl_multifit_nlinear_trs_lm;
  // Moré's scaling sets the trust region's metric from the Jacobian's column norms.
  params.scale = gsl_multifit_nlinear_scale_more;
  gsl_multifit_nlinear_fdf fdf{};
  fdf.f = &residuals_f;
  fdf.df = &residuals_df;
  fdf.fvv = nullptr;
  fdf.n = n;
  fdf.p = p;
  fdf.params = &context;
  gsl_multifit_nlinear_workspace* w = gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &params, n, p);
  gsl_vector* x = gsl_vector_alloc(p);
  const minuit::Precision precision = minuit::Precision::machine();
  // Starting values in the solver's units, the inverse of RunContext::coefficients.
  for (std::size_t j = 0; j < p; ++j) {
    const std::size_t k = static_cast<std::size_t>(free[j]);
    gsl_vector_set(x, j, limits[k].limited ? minuit::to_internal(start[k], limits[k], precision).theta
                                            : start[k] / scale[k]);
  }
  // Init makes the first residual evaluation; on its failure the driver is skipped.
  int status = gsl_multifit_nlinear_init(x, &fdf, w);
  int info = 0;
  // At most 200 iterations, xtol and gtol 1e-10, and ftol 0, which leaves the chi-square-change
  // test unused.
  if (status == GSL_SUCCESS) status = gsl_multifit_nlinear_driver(200, 1e-10, 1e-10, 0.0, nullptr, nullptr, &info, w);
  // The workspace's position is read even when the driver failed, so hampar is the last point the
  // solver held.
  run.hampar = context.coefficients(gsl_multifit_nlinear_position(w));
  run.converged = status == GSL_SUCCESS || status == GSL_ENOPROG;
  gsl_vector_free(x);
  gsl_multifit_nlinear_free(w);
  run.chi2 = std::numeric_limits<double>::quiet_NaN();
  if (context.failure.empty()) {
    try {
      // One more evaluation at the final point; it is counted in evaluations and gives the
      // chi-square reported.
      run.chi2 = ev.chi2(run.hampar);
    } catch (const std::exception& e) {
      context.failure = e.what();
    }
  }
  run.evaluations = ev.evaluations();
  run.failure = context.failure;
  // A finite chi-square and no recorded failure are required beyond GSL's own status.
  if (!run.failure.empty() || !std::isfinite(run.chi2)) run.converged = false;
  run.warnings = ev.warnings();
  run.repeated_warnings = ev.repeated_warnings();
  return run;
}

Coefficients search_scale(Evaluator& ev, const std::vector<ModelMinimum>& model) {
  const int N = ev.problem().config.n2;
  const double eps = model.empty() ? 1.0 : model.front().epsilon;
  // With no model minima, eps falls back to 1.
  return natural_sizes(ev, N, model_coefficients(N, eps, 0.5));
}

std::vector<Hampar> draw_starts(const std::vector<ModelMinimum>& model, const Definitions& definitions,
                                const Coefficients& scale, const SearchOptions& options) {
  std::mt19937_64 rng(options.seed);
  std::vector<Hampar> starts;
  // Each model minimum gives two branches, P11 taken with its own sign and with the opposite one.
  // Two minima give four branches: start 0 is minimum 0 with +, start 1 minimum 0 with −, start 2
  // minimum 1 with +, and start 5 minimum 0 with − again.
  const std::size_t branches = 2 * std::max<std::size_t>(model.size(), 1);
  for (int s = 0; s < options.starts; ++s) {
    const std::size_t branch = static_cast<std::size_t>(s) % branches;
    const Hampar centre = model.empty() ? Hampar{} : model[branch / 2].hampar;
    const double sign = branch % 2 == 0 ? 1.0 : -1.0;
    Hampar h{};
    for (int k = 0; k < kHamparSlots; ++k) {
      const std::size_t kk = static_cast<std::size_t>(k);
      const CoefficientDefinition& d = definitions[kk];
      // Every coefficient draws its deviate, free or not, so that holding
      // one leaves the others' draws as they were.
      const double u = deviate(rng);
      // A held coefficient, or one whose natural size is 0, keeps its definition's value, and its
      // deviate is drawn but unused.
      if (!d.free() || scale[kk] == 0.0) {
        h[kk] = d.value;
        continue;
      } else if (k == kP11 || k == kP23) {
        const double c = k == kP11 ? sign * centre[kk] : centre[kk];
        // P11 and P23 lie within ±half the larger of |centre| and the natural size around the
        // centre.
        h[kk] = c + 0.5 * u * std::max(std::fabs(centre[kk]), scale[kk]);
      } else {
        h[kk] = u * scale[kk];
      }
      // Maps u in [−1, 1) to [lower, upper); the negated test also catches a NaN draw.
      if (d.limited && !(h[kk] >= d.lower && h[kk] <= d.upper)) h[kk] = d.lower + 0.5 * (u + 1.0) * (d.upper - d.lower);
    }
    starts.push_back(h);
  }
  return starts;
}

SearchResult search(const FitProblem& problem, const Definitions& definitions, const std::vector<ModelMinimum>& model,
                    const SearchOptions& options, Progress* progress) {
  // Without this, a GSL error inside the solver would abort the process instead of returning a
  // status.
  gsl_set_error_handler_off();
  SearchResult result;
  Evaluator ev(problem);
  result.scale = search_scale(ev, model);
  // This evaluator serves only the natural sizes; each run builds its own.
  for (int k = 0; k < kHamparSlots; ++k)
    if (definitions[static_cast<std::size_t>(k)].free() && result.scale[static_cast<std::size_t>(k)] > 0.0)
      result.free.push_back(k);
  if (result.free.empty()) throw InputError("no coefficient that moves a fitted level is free");
  if (ev.size() < result.free.size())
    throw InputError(std::to_string(ev.size()) + " levels are fitted, fewer than the " +
                     std::to_string(result.free.size()) + " free coefficients");
  const std::vector<Hampar> starts = draw_starts(model, definitions, result.scale, options);
  const CoefficientLimits limits = limits_of(definitions);
  result.runs.resize(starts.size());
  std::vector<std::exception_ptr> failed(starts.size());
  // Threads take start indices dynamically; each run writes only runs[s] and failed[s], so those
  // slots need no lock.
  std::atomic<std::size_t> next{0};
  // The minima so far, for the progress only: the result's are merged
  // below in the order of the starts.
  std::mutex found_mutex;
  std::vector<StartRun> found;
  // Threads are clamped between 1 and the number of starts, and stay at 1 when there are none.
  const int parts = std::max(1, std::min(options.threads, static_cast<int>(starts.size())));
  run_parts(parts, [&](int) {
    for (std::size_t s; (s = next.fetch_add(1)) < starts.size();) {
      try {
        result.runs[s] = least_squares_run(problem, starts[s], result.free, result.scale, limits);
      } catch (...) {
        failed[s] = std::current_exception();
      }
      if (!progress) continue;
      std::size_t minima = 0;
      {
        const std::lock_guard<std::mutex> lock(found_mutex);
        const StartRun& run = result.runs[s];
        // found is filled in finishing order, so its count can differ from the merged minima
        // below.
        if (!failed[s] && run.converged &&
            std::none_of(found.begin(), found.end(),
                         [&](const StartRun& f) { return same_minimum(f, run, result.scale); }))
          found.push_back(run);
        minima = found.size();
      }
      progress->step(std::to_string(minima) + (minima == 1 ? " minimum" : " minima") + " found");
    }
  });
  // The first failure in start order is rethrown, after every thread has ended.
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
  result.warnings = ev.warnings();
  result.repeated_warnings = ev.repeated_warnings();

  std::vector<const StartRun*> order;
  for (const StartRun& r : result.runs) {
    // Runs with a non-finite chi-square were marked not converged and never enter the ranking.
    if (r.converged) order.push_back(&r);
    else ++result.not_converged;
  }
  // The stable sort keeps ties in start order, which makes the merge independent of the threads'
  // timing.
  std::stable_sort(order.begin(), order.end(), [](const StartRun* a, const StartRun* b) { return a->chi2 < b->chi2; });
  const int dof = static_cast<int>(ev.size()) - static_cast<int>(result.free.size());
  std::vector<std::vector<long>> evaluations;
  std::vector<const StartRun*> first;
  // Each run is compared with the first, lowest-chi-square run of every minimum so far; it joins
  // the first that matches, or opens a new minimum that it represents.
  for (const StartRun* r : order) {
    std::size_t m = 0;
    while (m < first.size() && !same_minimum(*first[m], *r, result.scale)) ++m;
    if (m == first.size()) {
      first.push_back(r);
      evaluations.emplace_back();
      SearchMinimum sm;
      sm.chi2 = r->chi2;
      sm.dof = dof;
      sm.hampar = r->hampar;
      sm.level_class = level_class(problem.config.bent, problem.config.n2, r->hampar);
      for (int k : result.free) {
        const minuit::Limits& lim = limits[static_cast<std::size_t>(k)];
        // near is only used for a limited coefficient: within 1e-4 of the span between its limits.
        const double v = r->hampar[static_cast<std::size_t>(k)], near = 1e-4 * (lim.upper - lim.lower);
        if (lim.limited && (v - lim.lower <= near || lim.upper - v <= near)) sm.at_limit.push_back(k);
      }
      result.minima.push_back(sm);
    }
    ++result.minima[m].starts;
    evaluations[m].push_back(r->evaluations);
  }
  // The median of the evaluations of the starts that reached each minimum.
  for (std::size_t m = 0; m < result.minima.size(); ++m)
    result.minima[m].evaluations_median = static_cast<long>(median(evaluations[m]));
  return result;
}

}  // namespace u3::start
