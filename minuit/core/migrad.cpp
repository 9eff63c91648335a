#include "minuit/core/migrad.hpp"

#include <cmath>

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

}  // namespace

MigradResult migrad(Objective& f, MinimumState& s, Tuning& tuning, long maxcalls, double tolerance,
                    Report& report, bool nested) {
  MigradResult result;
  const std::size_t n = s.npar();
  if (n == 0) return result;
  const long start_calls = begin_minimisation(f, s, report);
  s.status = "INITIATE";
  const double rhotol = 1.0e-3 * tolerance;
  report.note(Note::MigradStart, tuning.strategy, rhotol);

  int restarts = 0, forced_posdef = 0, diagonal_searches = 0, iteration = 0;
  std::vector<double> xs(n), gs(n), step(n);
  double fs = s.fval;

  Stage stage = (tuning.strategy < 2 || s.matrix == MatrixStatus::Accurate) ? Stage::StartGradient : Stage::FullHesse;
  if (!std::isfinite(s.fval)) stage = Stage::Failed;
  while (stage != Stage::Done) {
    switch (stage) {
      case Stage::FullHesse:
        if (restarts > tuning.strategy) {
          stage = Stage::Failed;
          break;
        }
        hesse(f, s, tuning, report);
        update_errors(s, f.limits(), tuning.up);
        forced_posdef = 0;
        if (!std::isfinite(s.fval)) {
          stage = Stage::Failed;
          break;
        }
        stage = s.matrix != MatrixStatus::None ? Stage::Iterate : Stage::StartGradient;
        break;

      case Stage::StartGradient: {
        gradient_at(f, s, tuning);
        if (!all_finite(s.grd)) {
          stage = Stage::Failed;
          break;
        }
        if (s.matrix != MatrixStatus::None) {
          stage = Stage::Iterate;
          break;
        }
        // Along a coordinate where F curves downwards, a line search first,
        // at most (strategy + 1) npar times.
        bool searched = false;
        if (diagonal_searches < (tuning.strategy + 1) * static_cast<int>(n)) {
          for (std::size_t i = 0; i < n && !searched; ++i) {
            if (s.g2[i] > 0.0) continue;
            std::fill(step.begin(), step.end(), 0.0);
            step[i] = -std::copysign(s.gstep[i], s.grd[i]);
            const LineSearchResult ls =
                line_search(f, s.x, s.fval, step, step[i] * s.grd[i], 0.05, tuning.prec);
            if (ls.lambda != 0.0) {
              s.x[i] += ls.lambda * step[i];
              s.fval = ls.fval;
            }
            searched = true;
            ++diagonal_searches;
          }
        }
        if (searched) break;  // a new gradient at the new point
        s.v = diagonal_from_g2(s.g2);
        s.dcovar = 1.0;
        stage = Stage::Iterate;
        break;
      }

      case Stage::Iterate: {
        ++restarts;
        if (restarts > tuning.strategy + 1) {
          stage = Stage::Failed;
          break;
        }
        fs = s.fval;
        xs = s.x;
        gs = s.grd;
        s.edm = half_gvg(s.v, gs) * 0.5 * (1.0 + 3.0 * s.dcovar);
        if (!std::isfinite(s.edm)) {
          stage = Stage::Failed;
          break;
        }
        if (s.edm < 0.0) {
          // On from the diagonal matrix; the gradient just computed stands,
          // and this start does not count as a pass of its own (a diagonal
          // matrix always gives EDM >= 0, so it happens once).
          report.warning("MIGRAD", "STARTING MATRIX NOT POS-DEFINITE.");
          s.v = diagonal_from_g2(s.g2);
          s.matrix = MatrixStatus::None;
          s.dcovar = 1.0;
          --restarts;
          break;
        }
        if (s.matrix == MatrixStatus::None) s.edm = kBigEdm;
        iteration = 0;
        update_errors(s, f.limits(), tuning.up);
        report.progress(Progress::MigradStart, iteration, s, f.calls());

        // The iterations proper.
        for (;;) {
          if (f.calls() - start_calls >= maxcalls) {
            stage = Stage::CallLimit;
            break;
          }
          double gdel = 0.0, gssq = 0.0;
          for (std::size_t i = 0; i < n; ++i) {
            double ri = 0.0;
            for (std::size_t j = 0; j < n; ++j) ri += s.v(i, j) * gs[j];
            step[i] = -0.5 * ri;
            gdel += step[i] * gs[i];
            gssq += gs[i] * gs[i];
          }
          if (gssq == 0.0) {
            stage = Stage::Converged;
            break;
          }
          if (!(gdel < 0.0)) {
            // Not a descent direction: V is not positive-definite.
            if (forced_posdef == 1) {
              stage = Stage::FullHesse;
              break;
            }
            make_positive_definite(s.v, s.matrix, tuning.prec, "MIGRAD", report);
            forced_posdef = 1;
            continue;
          }
          const LineSearchResult ls = line_search(f, xs, fs, step, gdel, 0.05, tuning.prec);
          if (ls.lambda == 0.0 || !(ls.fval < fs)) {
            stage = Stage::NoImprovement;
            break;
          }
          for (std::size_t i = 0; i < n; ++i) {
            s.dirin[i] = ls.lambda * step[i];
            s.x[i] = xs[i] + s.dirin[i];
          }
          s.fval = ls.fval;
          s.status = "PROGRESS";
          gradient_at(f, s, tuning);
          if (!all_finite(s.grd)) {
            stage = Stage::Failed;
            break;
          }
          forced_posdef = 0;
          std::vector<double> gamma(n);
          bool not_posdef = false;
          for (;;) {
            double gvg = 0.0;
            for (std::size_t i = 0; i < n; ++i) gamma[i] = s.grd[i] - gs[i];
            for (std::size_t i = 0; i < n; ++i)
              for (std::size_t j = 0; j < n; ++j) gvg += 0.5 * gamma[i] * s.v(i, j) * gamma[j];
            s.edm = half_gvg(s.v, s.grd) * 0.5 * (1.0 + 3.0 * s.dcovar);
            if (s.edm >= 0.0 && gvg > 0.0) break;
            s.status = "NOT POSDEF";
            if (forced_posdef == 1 || !std::isfinite(s.edm) || !std::isfinite(gvg)) {
              not_posdef = true;
              break;
            }
            make_positive_definite(s.v, s.matrix, tuning.prec, "MIGRAD", report);
            forced_posdef = 1;
          }
          if (not_posdef) {
            stage = Stage::Failed;
            break;
          }
          ++iteration;
          update_errors(s, f.limits(), tuning.up);
          report.progress(Progress::MigradIteration, iteration, s, f.calls());
          s.status = "IMPROVEMNT";
          s.dcovar = update_metric(s.v, s.dirin, gamma, s.dcovar);
          report.note(Note::MigradMatrixChange, 100.0 * s.dcovar);
          // Convergence is tested before the matrix status follows the
          // update, so an accurate matrix whose last update raised the
          // uncertainty above 0.1 stays accurate and is not verified by
          // HESSE. The status rules prepare the next iteration (an
          // approximate matrix means a MIGRAD still far from done), and a
          // converged pass has none; the uncertainty itself is still shown
          // on the EDM line. The order of the rules as listed is no guide:
          // the same list puts the call limit, tested first, after both.
          if (s.edm < 0.1 * rhotol) {
            stage = Stage::Converged;
            break;
          }
          xs = s.x;
          gs = s.grd;
          fs = s.fval;
          if (s.matrix == MatrixStatus::None && s.dcovar < 0.5) s.matrix = MatrixStatus::Approximate;
          if (s.matrix == MatrixStatus::Accurate && s.dcovar > 0.1) s.matrix = MatrixStatus::Approximate;
          if (s.matrix == MatrixStatus::Approximate && s.dcovar < 0.05) s.matrix = MatrixStatus::Accurate;
        }
        break;
      }

      case Stage::NoImprovement:
        report.note(Note::MigradNoImprovement);
        s.x = xs;
        s.fval = fs;
        s.grd = gs;
        if (s.edm < rhotol) {
          stage = Stage::Converged;
        } else if (s.edm < std::abs(tuning.prec.epsma2 * s.fval)) {
          report.note(Note::MigradMachineAccuracy);
          stage = Stage::Converged;
        } else {
          if (tuning.strategy < 1) {
            report.note(Note::MigradStrategyRaised);
            tuning.strategy = 1;
          }
          stage = Stage::FullHesse;
        }
        break;

      case Stage::CallLimit:
        report.note(Note::MigradCallLimit);
        s.status = "CALL LIMIT";
        result.call_limit = true;
        stage = Stage::Failed;
        break;

      case Stage::Failed:
        if (s.status != "CALL LIMIT" && s.status != "NOT POSDEF") s.status = "FAILED";
        report.note(Note::MigradNotConverged);
        if (s.matrix == MatrixStatus::Accurate) s.matrix = MatrixStatus::Approximate;
        result.converged = false;
        stage = Stage::Done;
        break;

      case Stage::Converged:
        report.note(Note::MigradConverged);
        if (!nested && (tuning.strategy >= 2 || (tuning.strategy == 1 && s.matrix != MatrixStatus::Accurate))) {
          report.note(Note::MigradVerify);
          hesse(f, s, tuning, report);
          update_errors(s, f.limits(), tuning.up);
          forced_posdef = 0;
          if (!(s.edm <= rhotol)) {
            stage = Stage::Iterate;
            break;
          }
        }
        s.status = "CONVERGED";
        result.converged = true;
        stage = Stage::Done;
        break;

      case Stage::Done:
        break;
    }
  }
  update_errors(s, f.limits(), tuning.up);
  report.progress(Progress::MigradEnd, iteration, s, f.calls());
  return result;
}

}  // namespace minuit
