/*
 * Runs the core minimisers and HESSE on a copy of the session's state and hands the result back
 * through Session::adopt, with their printout going through a SessionReport. run_minimiser is the
 * shared sequence: set the origin word, evaluate the minimum if it is unknown, build the
 * objective, copy the state, run the algorithm, adopt the state, then record the convergence and
 * call-limit flags. minimize chains MIGRAD, SIMPLEX and MIGRAD on one call budget counted from
 * nfcn at entry.
 */
#include "minuit/session/session_algorithms.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "minuit/core/hesse.hpp"
#include "minuit/core/parabolic_errors.hpp"
#include "minuit/session/session_report.hpp"

namespace minuit {

namespace {

// Runs a minimiser on the session's current state and takes over its
// result: the point, the calls, the convergence flags.
template <class Minimiser>
auto run_minimiser(Session& s, const char* origin, Minimiser&& minimise) {
  using Result = decltype(minimise(std::declval<Objective&>(), std::declval<MinimumState&>(),
                                   std::declval<SessionReport&>()));
  // With no variable parameters a default result is returned, and the origin, flags and counters
  // stay untouched.
  if (s.state.npar() == 0) return Result{};
  s.set_origin(origin);
  s.ensure_minimum();
  Objective f = s.objective();
  MinimumState st = s.state;
  SessionReport report(s);
  const Result r = minimise(f, st, report);
  // The objective counts from nfcn, so f.calls() is the block's new call total, not the
  // algorithm's own count.
  s.adopt(st, f.calls());
  s.convergence = r.converged ? 1 : -1;
  s.call_limit_hit = r.call_limit;
  return r;
}

}  // namespace

MigradResult run_migrad(Session& s, long maxcalls, double tolerance) {
  return run_minimiser(s, "MIGRAD", [&](Objective& f, MinimumState& st, SessionReport& report) {
    return migrad(f, st, s.tuning, maxcalls, tolerance, report);
  });
}

SimplexResult run_simplex(Session& s, long maxcalls, double tolerance) {
  return run_minimiser(s, "SIMPLEX", [&](Objective& f, MinimumState& st, SessionReport& report) {
    return simplex(f, st, s.tuning, maxcalls, tolerance, report);
  });
}

bool minimize(Session& s, long maxcalls, double tolerance) {
  const long start = s.nfcn;
  MigradResult r = run_migrad(s, maxcalls, tolerance);
  if (r.converged) return true;
  if (r.call_limit) return false;
  // MIGRAD gave up: SIMPLEX gets the remaining calls, then MIGRAD again.
  s.set_origin("MINImize");
  // Calls spent since entry come off the budget: maxcalls 1000 with 400 used by MIGRAD leaves 600
  // for SIMPLEX, and what SIMPLEX leaves goes to the second MIGRAD.
  const SimplexResult sr = run_simplex(s, maxcalls - (s.nfcn - start), tolerance);
  if (sr.call_limit) return false;
  r = run_migrad(s, maxcalls - (s.nfcn - start), tolerance);
  return r.converged;
}

void hesse_on_session(Session& s) {
  s.ensure_minimum();
  s.set_origin("HESSE");
  Objective f = s.objective();
  MinimumState st = s.state;
  SessionReport report(s);
  hesse(f, st, s.tuning, report);
  update_errors(st, f.limits(), s.tuning.up);
  s.adopt(st, f.calls());
}

void ensure_minimum_and_matrix(Session& s, const char* caller, long maxcalls) {
  // Convergence 0 (unknown) and -1 (failed) both force a MIGRAD, with tolerance 0.1 UP.
  if (s.convergence < 1) {
    s.print.blank();
    s.print.line(std::string(" FUNCTION MUST BE MINIMIZED BEFORE CALLING ") + caller);
    run_migrad(s, maxcalls, 0.1 * s.tuning.up);
  }
  if (s.state.npar() == 0) return;
  if (s.state.matrix != MatrixStatus::Accurate) hesse_on_session(s);
  if (s.state.matrix == MatrixStatus::None) {
    s.warn(caller, "NO ERROR MATRIX.  WILL IMPROVISE.");
    std::vector<double> d(s.state.npar());
    for (std::size_t i = 0; i < d.size(); ++i) {
      const double g2 = s.state.g2[i];
      const double w = s.state.werr[i] / std::max(std::abs(dext_dint(s.state.x[i], s.table.internal_limits()[i])), 1e-3);
      // Each improvised diagonal element is 2/g2 when the second derivative is positive (g2 = 4
      // gives 0.5). Otherwise it is the step error converted to internal units, with the
      // derivative floored at 1e-3, squared and divided by UP. Failing both, it is 1.
      d[i] = g2 > 0.0 ? 2.0 / g2 : (w > 0.0 ? w * w / s.tuning.up : 1.0);
    }
    s.state.v = SymMatrix::diagonal(d);
    s.state.matrix = MatrixStatus::Approximate;
    s.state.dcovar = 1.0;
  }
}

}  // namespace minuit
