// SEEK, IMPROVE and JUMP: the commands driven by the random generator.
#include "minuit/commands/random_search.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "common/fortran_format.hpp"
#include "minuit/core/migrad.hpp"
#include "minuit/core/parabolic_errors.hpp"
#include "minuit/core/simplex.hpp"
#include "minuit/session/session_algorithms.hpp"

namespace minuit {

using u3::format_F;
using u3::format_I;

// Every intermediate stays below 2^31: 40014·53667 and 40014·12211 both fit, so the update is
// exact in 32-bit long arithmetic. The seed lives in the session settings, so successive commands
// continue one sequence.
double next_random(long& seed) {
  const long k = seed / 53668;
  seed = 40014 * (seed - k * 53668) - k * 12211;
  if (seed < 0) seed += 2147483563;
  return static_cast<double>(seed) * 4.656613e-10;
}

namespace {

// The parabolic error of variable parameter i in internal units (what a
// step of one error moves its internal value by).
double internal_error(const Session& s, std::size_t i) {
  const Limits lim = s.table.internal_limits()[i];
  const double dxdi = std::abs(dext_dint(s.state.x[i], lim));
  const double err = s.state.werr[i] > 0.0 ? s.state.werr[i] : 1.0;
  // For a limited parameter the external error is divided by |dext/dint| at the current point. An
  // error of 0.5 where the slope is 0.25 gives 2.0 internal units. The 1e-3 floor caps the result
  // at 1000 times the error.
  return lim.limited ? err / std::max(dxdi, 1e-3) : err;
}

}  // namespace

int seek_command(Session& s, const CrackedCommand& c) {
  if (s.state.npar() == 0) return kExecuted;
  const std::size_t n = s.state.npar();
  std::vector<double> a = c.args;
  a.resize(std::max<std::size_t>(a.size(), 2), 0.0);
  long max_failures = argument_to_int(a[0]);
  // For example, 3 variable parameters give 160 failures, and so at most 1600 trials.
  if (max_failures <= 0) max_failures = 100 + 20 * static_cast<long>(n);
  const double devs = a[1] > 0.0 ? a[1] : 3.0;
  const long max_steps = 10 * max_failures;
  s.ensure_minimum();
  if (s.settings.print_level >= 1) {
    s.print.line(" MNSEEK: MONTE CARLO MINIMIZATION USING METROPOLIS ALGORITHM");
    s.print.line(" TO STOP AFTER" + format_I(max_failures, 6) + " SUCCESSIVE FAILURES, OR" + format_I(max_steps, 7) +
                 " STEPS");
    s.print.line(" MAXIMUM STEP SIZE IS" + format_F(devs, 9, 3) + " ERROR BARS.");
  }
  std::vector<double> width(n);
  // The full box width is 2·devs internal errors, capped at 2π.
  for (std::size_t i = 0; i < n; ++i) width[i] = std::min(2.0 * devs * internal_error(s, i), 2.0 * std::numbers::pi);
  Objective f = s.objective();
  std::vector<double> centre = s.state.x, best = centre, trial(n);
  double f_centre = s.state.fval, f_best = f_centre;
  long failures = 0;
  for (long step = 0; step < max_steps && failures < max_failures; ++step) {
    for (std::size_t i = 0; i < n; ++i) {
      const double r1 = next_random(s.settings.random_seed), r2 = next_random(s.settings.random_seed);
      // r1 + r2 − 1 lies in (−1, 1) with a triangular spread peaking at 0. Each trial therefore
      // moves at most half the width, and small steps come more often than large ones.
      trial[i] = centre[i] + 0.5 * (r1 + r2 - 1.0) * width[i];
    }
    const double ft = f(trial);
    // A lower F moves the centre. A new best also resets the failure count and is passed to the
    // session at once.
    if (std::isfinite(ft) && ft < f_centre) {
      centre = trial;
      f_centre = ft;
      if (ft < f_best) {
        best = trial;
        f_best = ft;
        failures = 0;
        s.new_minimum(best, f_best, f.calls(), StatusWord::Improvement, MatrixAfter::Approximate);
        if (s.settings.print_level >= 2) s.print_table(TableShown::ByMatrixStatus);
        continue;
      }
    } else if (std::isfinite(ft) &&
               next_random(s.settings.random_seed) < std::exp((f_best - ft) / s.tuning.up)) {
      // A higher F is still accepted with probability exp((f_best − ft)/up), measured from the
      // best point rather than the centre. With up 1, a trial 2 above the best is taken about 14%
      // of the time.
      centre = trial;
      f_centre = ft;
    }
    // Every trial that does not set a new best counts as a failure, accepted and downhill moves
    // included.
    ++failures;
  }
  s.nfcn = f.calls();
  if (s.settings.print_level > 1)
    s.print.line(" MNSEEK:" + format_I(failures, 5) + " SUCCESSIVE UNSUCCESSFUL TRIALS.");
  s.table.set_external_from(s.state.x);
  if (s.settings.print_level >= 1) s.print_table(TableShown::Internal);
  else if (s.settings.print_level == 0) s.print_table(TableShown::StatusOnly);
  return kExecuted;
}

int jump_command(Session& s, const CrackedCommand& c) {
  if (s.state.npar() == 0) return kExecuted;
  // The default is 2 errors; a zero or negative argument also gives the default.
  const double step = !c.args.empty() && c.args[0] > 0.0 ? c.args[0] : 2.0;
  std::vector<double> x = s.state.x;
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] += (2.0 * next_random(s.settings.random_seed) - 1.0) * step * internal_error(s, i);
  Objective f = s.objective();
  const double fx = f(x);
  // The jumped point replaces the minimum whatever its F, even when F is higher.
  s.new_minimum(x, fx, f.calls(), StatusWord::NewValues, MatrixAfter::Approximate);
  if (s.settings.print_level >= 1) s.print_table(TableShown::ByMatrixStatus);
  return kExecuted;
}

int improve_command(Session& s, const CrackedCommand& c, long maxcalls) {
  if (s.state.npar() == 0) return kExecuted;
  const std::size_t n = s.state.npar();
  int attempts = c.args.size() >= 2 ? argument_to_int(c.args[1]) : 0;
  // For example, 3 variable parameters give 7 attempts.
  if (attempts <= 0) attempts = static_cast<int>(n) + 4;
  s.ensure_minimum();
  if (s.state.matrix == MatrixStatus::None) hesse_on_session(s);
  SymMatrix vinv;
  // The inverse covariance defines the quadratic form used below. Without it the command stops
  // with kAbnormal.
  if (!invert(s.state.v, vinv)) {
    if (s.settings.print_level > 0) s.print.line(" COVARIANCE MATRIX WAS NOT POSITIVE-DEFINITE");
    return kAbnormal;
  }
  const long start = s.nfcn;
  const MinimumState original = s.state;
  const double fmin = original.fval;
  Objective f = s.objective();
  // (F - Fmin) over the quadratic form of the Hessian H = 2 V^-1: about 1/2
  // near the minimum, negative only where F is lower than Fmin.
  Objective::Function ratio = [&](std::span<const double> x) {
    double q = 0;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) q += (x[i] - original.x[i]) * 2.0 * vinv(i, j) * (x[j] - original.x[j]);
    const double fx = f(x);
    // With q ≤ 0, e.g. x at the original point, the ratio is −1 if F is lower and 0.5 otherwise,
    // which matches its value near the minimum.
    return q > 0.0 ? (fx - fmin) / q : (fx < fmin ? -1.0 : 0.5);
  };
  Objective g(ratio, f.limits());
  for (int attempt = 1; attempt <= attempts && f.calls() - start < maxcalls; ++attempt) {
    if (s.settings.print_level >= 0) {
      s.print.blank();
      s.print.line(" START ATTEMPT NO." + format_I(attempt, 2) + " TO FIND NEW MINIMUM");
    }
    MinimumState trial = original;
    for (std::size_t i = 0; i < n; ++i)
      trial.x[i] += (2.0 * next_random(s.settings.random_seed) - 1.0) * 2.0 * internal_error(s, i);
    trial.fval = g(trial.x);
    // Each simplex gets the calls left divided by the number of attempts. With maxcalls 1000, 200
    // used and 4 attempts, that is 200.
    simplex(g, trial, s.tuning, std::max<long>(maxcalls - (f.calls() - start), 1) / attempts, 0.01, silent_report());
    // Only a negative ratio means F below Fmin. A NaN also fails this test and the attempt is
    // skipped.
    if (!(trial.fval < 0.0)) continue;
    // F is below Fmin here: follow it down.
    MinimumState low = original;
    low.x = trial.x;
    low.fval = f(low.x);
    low.forget_matrix();
    Tuning quiet = s.tuning;
    // MIGRAD runs on F itself from the point found, using a copy of the tuning and the calls left.
    migrad(f, low, quiet, std::max<long>(maxcalls - (f.calls() - start), 1), 0.1 * s.tuning.up, silent_report(), true);
    double distance = 0;
    for (std::size_t i = 0; i < n; ++i)
      distance = std::max(distance, std::abs(low.x[i] - original.x[i]) / internal_error(s, i));
    // A truly new minimum must have F lower by 0.01 UP and some parameter more than one error from
    // the original point. Anything else counts as a return to the old minimum.
    if (low.fval < fmin - 0.01 * s.tuning.up && distance > 1.0) {
      s.print.line(" IMPROVE HAS FOUND A TRULY NEW MINIMUM");
      s.print.line(" " + std::string(37, '*'));
      s.new_minimum(low.x, low.fval, f.calls(), s.state.status, MatrixAfter::Approximate);
      // The command continues as MINIMIZE from the new point, with the calls left.
      return minimize(s, std::max<long>(maxcalls - (s.nfcn - start), 1), 0.1 * s.tuning.up) ? kExecuted : kAbnormal;
    }
    if (s.settings.print_level > 0) s.print.line(" IMPROVE HAS RETURNED TO REGION OF ORIGINAL MINIMUM");
  }
  s.nfcn = f.calls();
  // No attempt succeeded: the original state comes back, its external values are re-derived, and
  // the status is Unchanged.
  s.state = original;
  s.table.set_external_from(s.state.x);
  s.state.status = StatusWord::Unchanged;
  if (s.settings.print_level >= 0) s.print_table(TableShown::ByMatrixStatus);
  return kAbnormal;
}

}  // namespace minuit
