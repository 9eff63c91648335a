#include "minuit/core/migrad.hpp"

#include <cmath>
#include <optional>

#include "minuit/core/hesse.hpp"
#include "minuit/core/line_search.hpp"
#include "minuit/core/numerical_gradient.hpp"
#include "minuit/core/parabolic_errors.hpp"
#include "minuit/core/positive_definite.hpp"
#include "minuit/core/variable_metric.hpp"

namespace minuit {

namespace {

bool all_finite(const std::vector<double>& v) {
  for (double e : v)
    if (!std::isfinite(e)) return false;
  return true;
}

// 1/2 g'Vg, the distance to the minimum if F were the quadratic form of V.
double half_gvg(const SymMatrix& v, const std::vector<double>& g) {
  double sum = 0.0;
  for (std::size_t i = 0; i < g.size(); ++i)
    for (std::size_t j = 0; j < g.size(); ++j) sum += g[i] * v(i, j) * g[j];
  return 0.5 * sum;
}

// Where the next pass of the method starts.
enum class Stage { FullHesse, StartGradient, Iterate, NoImprovement, CallLimit, Failed, Converged, Done };

// One MIGRAD: its stages as member functions, each returning the stage that
// follows, and what they share (the point the current iteration started
// from, the counters of restarts and forced positive-definite matrices).
class Migrad {
 public:
  Migrad(Objective& f, MinimumState& s, Tuning& tuning, long maxcalls, double tolerance, Report& report, bool nested)
      : f_(f), s_(s), tuning_(tuning), report_(report), maxcalls_(maxcalls), rhotol_(1.0e-3 * tolerance),
        nested_(nested), n_(s.npar()), flat_(n_, false), xs_(n_), gs_(n_), step_(n_) {}

  MigradResult run() {
    start_calls_ = begin_minimisation(f_, s_, report_);
    s_.status = StatusWord::Initiate;
    report_.note(Note::MigradStart, tuning_.strategy, rhotol_);
    fs_ = s_.fval;
    // With the function's own derivatives a full matrix costs 2n + 1 calls
    // (HESSE takes them from those derivatives), and a first step along it
    // saves the iterations that build V from the diagonal.
    // Where that matrix is not positive-definite (far from the minimum, or
    // a valley nearly flat), the diagonal start serves better: it is taken
    // instead (derivative_start_ below).
    derivative_start_ = tuning_.strategy < 2 && f_.has_user_gradient() && s_.matrix == MatrixStatus::None;
    const bool full_start = tuning_.strategy >= 2 || derivative_start_;
    Stage stage = (s_.matrix == MatrixStatus::Accurate || !full_start) ? Stage::StartGradient : Stage::FullHesse;
    if (!std::isfinite(s_.fval)) stage = Stage::Failed;
    while (stage != Stage::Done) stage = next(stage);
    update_errors(s_, f_.limits(), tuning_.up);
    report_.progress(Progress::MigradEnd, iteration_, s_, f_.calls());
    return result_;
  }

 private:
  Stage next(Stage stage) {
    switch (stage) {
      case Stage::FullHesse: return full_hesse();
      case Stage::StartGradient: return start_gradient();
      case Stage::Iterate: return iterate();
      case Stage::NoImprovement: return no_improvement();
      case Stage::CallLimit: return call_limit();
      case Stage::Failed: return failed();
      case Stage::Converged: return converged();
      case Stage::Done: break;
    }
    return Stage::Done;
  }

  // A restart from a full HESSE, refused once restarts exceed the strategy.
  Stage full_hesse() {
    if (restarts_ > tuning_.strategy) return Stage::Failed;
    const MinimumState before = s_;
    hesse(f_, s_, tuning_, report_);
    hold_flat_parameters();
    if (derivative_start_ && s_.status == StatusWord::NotPosDef) {
      s_ = before;
      derivative_start_ = false;
      return Stage::StartGradient;
    }
    derivative_start_ = false;
    update_errors(s_, f_.limits(), tuning_.up);
    forced_posdef_ = 0;
    if (!std::isfinite(s_.fval)) return Stage::Failed;
    return s_.matrix != MatrixStatus::None ? Stage::Iterate : Stage::StartGradient;
  }

  // The gradient at the start, and a diagonal matrix when there is none.
  Stage start_gradient() {
    gradient();
    if (!all_finite(s_.grd)) return Stage::Failed;
    if (s_.matrix != MatrixStatus::None) return Stage::Iterate;
    // Along a coordinate where F curves downwards, a line search first,
    // at most (strategy + 1) npar times; then a new gradient at the new point.
    if (diagonal_searches_ < (tuning_.strategy + 1) * static_cast<int>(n_)) {
      for (std::size_t i = 0; i < n_; ++i) {
        if (s_.g2[i] > 0.0) continue;
        std::fill(step_.begin(), step_.end(), 0.0);
        step_[i] = -std::copysign(s_.gstep[i], s_.grd[i]);
        const LineSearchResult ls = line_search(f_, s_.x, s_.fval, step_, step_[i] * s_.grd[i], 0.05, tuning_.prec);
        if (ls.lambda != 0.0) {
          s_.x[i] += ls.lambda * step_[i];
          s_.fval = ls.fval;
        }
        ++diagonal_searches_;
        return Stage::StartGradient;
      }
    }
    s_.v = diagonal_from_g2(s_.g2);
    s_.dcovar = 1.0;
    return Stage::Iterate;
  }

  // A pass of the method: its start, then iterations until one of them
  // decides what follows.
  Stage iterate() {
    ++restarts_;
    if (restarts_ > tuning_.strategy + 1) return Stage::Failed;
    fs_ = s_.fval;
    xs_ = s_.x;
    gs_ = s_.grd;
    s_.edm = half_gvg(s_.v, gs_) * 0.5 * (1.0 + 3.0 * s_.dcovar);
    if (!std::isfinite(s_.edm)) return Stage::Failed;
    if (s_.edm < 0.0) {
      // On from the diagonal matrix; the gradient just computed stands,
      // and this start does not count as a pass of its own (a diagonal
      // matrix always gives EDM >= 0, so it happens once).
      report_.warning("MIGRAD", Warning::StartingMatrixNotPosDef);
      s_.v = diagonal_from_g2(s_.g2);
      s_.matrix = MatrixStatus::None;
      s_.dcovar = 1.0;
      --restarts_;
      return Stage::Iterate;
    }
    if (s_.matrix == MatrixStatus::None) s_.edm = kBigEdm;
    iteration_ = 0;
    update_errors(s_, f_.limits(), tuning_.up);
    report_.progress(Progress::MigradStart, iteration_, s_, f_.calls());
    for (;;)
      if (const std::optional<Stage> after = one_iteration()) return *after;
  }

  // One iteration: the step, the line search along it, the new gradient
  // and the update of V. Empty when the next iteration follows.
  std::optional<Stage> one_iteration() {
    if (f_.calls() - start_calls_ >= maxcalls_) return Stage::CallLimit;
    double gdel = 0.0, gssq = 0.0;
    for (std::size_t i = 0; i < n_; ++i) {
      double ri = 0.0;
      for (std::size_t j = 0; j < n_; ++j) ri += s_.v(i, j) * gs_[j];
      step_[i] = -0.5 * ri;
      gdel += step_[i] * gs_[i];
      gssq += gs_[i] * gs_[i];
    }
    if (gssq == 0.0) return Stage::Converged;
    if (!(gdel < 0.0)) {
      // Not a descent direction: V is not positive-definite.
      if (forced_posdef_ == 1) return Stage::FullHesse;
      make_positive_definite(s_.v, s_.matrix, tuning_.prec, "MIGRAD", report_);
      forced_posdef_ = 1;
      return std::nullopt;
    }
    const LineSearchResult ls = line_search(f_, xs_, fs_, step_, gdel, 0.05, tuning_.prec);
    if (ls.lambda == 0.0 || !(ls.fval < fs_)) return Stage::NoImprovement;
    for (std::size_t i = 0; i < n_; ++i) {
      s_.dirin[i] = ls.lambda * step_[i];
      s_.x[i] = xs_[i] + s_.dirin[i];
    }
    s_.fval = ls.fval;
    s_.status = StatusWord::Progress;
    gradient();
    if (!all_finite(s_.grd)) return Stage::Failed;
    forced_posdef_ = 0;
    std::vector<double> gamma(n_);
    if (!edm_after_step(gamma)) return Stage::Failed;
    ++iteration_;
    update_errors(s_, f_.limits(), tuning_.up);
    report_.progress(Progress::MigradIteration, iteration_, s_, f_.calls());
    s_.status = StatusWord::Improvement;
    s_.dcovar = update_metric(s_.v, s_.dirin, gamma, s_.dcovar);
    report_.note(Note::MigradMatrixChange, 100.0 * s_.dcovar);
    // Convergence is tested before the matrix status follows the update,
    // so an accurate matrix whose last update raised the uncertainty above
    // 0.1 stays accurate and is not verified by HESSE. The status rules
    // prepare the next iteration (an approximate matrix means a MIGRAD
    // still far from done), and a converged pass has none; the uncertainty
    // itself is still shown on the EDM line. The order of the rules as
    // listed is no guide: the same list puts the call limit, tested first,
    // after both.
    if (s_.edm < 0.1 * rhotol_) return Stage::Converged;
    xs_ = s_.x;
    gs_ = s_.grd;
    fs_ = s_.fval;
    if (s_.matrix == MatrixStatus::None && s_.dcovar < 0.5) s_.matrix = MatrixStatus::Approximate;
    if (s_.matrix == MatrixStatus::Accurate && s_.dcovar > 0.1) s_.matrix = MatrixStatus::Approximate;
    if (s_.matrix == MatrixStatus::Approximate && s_.dcovar < 0.05) s_.matrix = MatrixStatus::Accurate;
    return std::nullopt;
  }

  // The EDM at the new point and the change of gradient gamma, with V
  // forced positive-definite once when either says it is not. False (status
  // NOT POSDEF) when forcing does not help.
  bool edm_after_step(std::vector<double>& gamma) {
    for (;;) {
      double gvg = 0.0;
      for (std::size_t i = 0; i < n_; ++i) gamma[i] = s_.grd[i] - gs_[i];
      for (std::size_t i = 0; i < n_; ++i)
        for (std::size_t j = 0; j < n_; ++j) gvg += 0.5 * gamma[i] * s_.v(i, j) * gamma[j];
      s_.edm = half_gvg(s_.v, s_.grd) * 0.5 * (1.0 + 3.0 * s_.dcovar);
      if (s_.edm >= 0.0 && gvg > 0.0) return true;
      s_.status = StatusWord::NotPosDef;
      if (forced_posdef_ == 1 || !std::isfinite(s_.edm) || !std::isfinite(gvg)) return false;
      make_positive_definite(s_.v, s_.matrix, tuning_.prec, "MIGRAD", report_);
      forced_posdef_ = 1;
    }
  }

  // No lower point along the step: back to its start, converged when close
  // enough, else a restart from HESSE.
  Stage no_improvement() {
    report_.note(Note::MigradNoImprovement);
    s_.x = xs_;
    s_.fval = fs_;
    s_.grd = gs_;
    if (s_.edm < rhotol_) return Stage::Converged;
    if (s_.edm < std::abs(tuning_.prec.epsma2 * s_.fval)) {
      report_.note(Note::MigradMachineAccuracy);
      return Stage::Converged;
    }
    if (tuning_.strategy < 1) {
      report_.note(Note::MigradStrategyRaised);
      tuning_.strategy = 1;
    }
    return Stage::FullHesse;
  }

  // The gradient at the current point, without the round-off of the
  // function's own derivatives along a parameter F does not depend on: the
  // variable-metric update would take it for a direction of no curvature
  // and step along it without bound.
  void gradient() {
    gradient_at(f_, s_, tuning_);
    for (std::size_t i = 0; i < n_; ++i)
      if (flat_[i]) s_.grd[i] = 0.0;
  }

  // After HESSE from the function's own derivatives: the parameters it
  // found without curvature (a zero second derivative, its matrix the
  // diagonal stand-in) are held where they are.
  void hold_flat_parameters() {
    if (!f_.has_user_gradient() || s_.status != StatusWord::Failed) return;
    for (std::size_t i = 0; i < n_; ++i)
      if (s_.g2[i] == 0.0) {
        flat_[i] = true;
        s_.grd[i] = 0.0;
      }
  }

  Stage call_limit() {
    report_.note(Note::MigradCallLimit);
    s_.status = StatusWord::CallLimit;
    result_.call_limit = true;
    return Stage::Failed;
  }

  Stage failed() {
    if (s_.status != StatusWord::CallLimit && s_.status != StatusWord::NotPosDef) s_.status = StatusWord::Failed;
    report_.note(Note::MigradNotConverged);
    if (s_.matrix == MatrixStatus::Accurate) s_.matrix = MatrixStatus::Approximate;
    result_.converged = false;
    return Stage::Done;
  }

  // Converged; verified by HESSE where the strategy asks for it, and
  // iterating again when the new matrix puts the minimum farther.
  Stage converged() {
    report_.note(Note::MigradConverged);
    if (!nested_ && (tuning_.strategy >= 2 || (tuning_.strategy == 1 && s_.matrix != MatrixStatus::Accurate))) {
      report_.note(Note::MigradVerify);
      hesse(f_, s_, tuning_, report_);
      hold_flat_parameters();
      update_errors(s_, f_.limits(), tuning_.up);
      forced_posdef_ = 0;
      if (!(s_.edm <= rhotol_)) return Stage::Iterate;
    }
    s_.status = StatusWord::Converged;
    result_.converged = true;
    return Stage::Done;
  }

  Objective& f_;
  MinimumState& s_;
  Tuning& tuning_;
  Report& report_;
  const long maxcalls_;
  const double rhotol_;
  const bool nested_;
  const std::size_t n_;
  MigradResult result_;
  long start_calls_ = 0;
  std::vector<bool> flat_;  // held: no curvature along them (hold_flat_parameters)
  bool derivative_start_ = false;  // the first HESSE is the one of the derivatives' start
  int restarts_ = 0, forced_posdef_ = 0, diagonal_searches_ = 0, iteration_ = 0;
  std::vector<double> xs_, gs_, step_;  // the point, gradient and step of the current iteration
  double fs_ = 0.0;                     // F at xs_
};

}  // namespace

MigradResult migrad(Objective& f, MinimumState& s, Tuning& tuning, long maxcalls, double tolerance,
                    Report& report, bool nested) {
  if (s.npar() == 0) return {};
  return Migrad(f, s, tuning, maxcalls, tolerance, report, nested).run();
}

}  // namespace minuit
