/*
 * Computes the two MINOS errors of one parameter by running, for each sign, a crossing search
 * along a line in its external value. Each trial value goes through ProfileMinimum, which gives F
 * over the other variable parameters. The line starts at u + sign·werr and runs in multiples a of
 * xdir. The lambda at clamps and converts each trial to internal coordinates and spends only what
 * is left of that side's call budget. A new minimum found on either side ends the whole
 * computation.
 */
#include "minuit/core/minos.hpp"

#include <algorithm>
#include <cmath>

#include "minuit/core/profile_minimum.hpp"

namespace minuit {

// Longer than a screen, kept whole: both sides run the same steps (the
// trial point, the predicted other parameters, the crossing search, its
// outcome), written once in the loop over the sign.
MinosResult minos_errors(Objective& f, const MinimumState& minimum, std::size_t k, const Tuning& tuning,
                         long maxcalls, Report& report) {
  MinosResult result;
  const Limits& lim = f.limits(k);
  const double u = to_external(minimum.x[k], lim);
  const double err = minimum.werr[k];
  // An unlimited parameter gets a range of 100 parabolic errors each way, so the trial clamp below
  // only bites for a limited one.
  const double lo_limit = lim.limited ? lim.lower : u - 100.0 * err;
  const double hi_limit = lim.limited ? lim.upper : u + 100.0 * err;

  for (int sign : {+1, -1}) {
    MinosSide& side = sign > 0 ? result.positive : result.negative;
    report.minos({MinosNote::Step::Start, k, sign});
    const long start_calls = f.calls();
    // For u = 2, err = 0.5, sign +1: trial 2.5 and xdir 0.5; with an upper limit of 2.3 the trial
    // is clamped to 2.3 and xdir becomes 0.3.
    const double trial = std::clamp(u + sign * err, lo_limit, hi_limit);
    const double xdir = trial - u;
    // Written with negations so that a NaN xdir or err also takes the no-room branch.
    if (!(std::abs(xdir) > tuning.prec.epsmac * std::max(std::abs(u), 1.0)) || !(err > 0.0)) {
      // No room to move: the parameter sits at its limit.
      side = {lim.limited ? CrossingOutcome::AtLimit : CrossingOutcome::NotFound,
              lim.limited ? kUndefined : 0.0};
    } else {
      const double bound = sign > 0 ? hi_limit : lo_limit;
      // How many xdir fit before the limit, at most 100: bound 3, trial 2.5, xdir 0.5 give amax =
      // 1.
      const double amax = lim.limited ? std::min(100.0, (bound - trial) / xdir) : 100.0;
      ProfileMinimum profile(f, minimum, {k}, tuning, report);
      bool first = true;
      auto at = [&](double a) {
        double value = trial + a * xdir;
        // Clamped again because a beyond amax may still be asked for by the search.
        if (lim.limited) value = std::clamp(value, lim.lower, lim.upper);
        const InternalValue iv = to_internal(value, lim, tuning.prec);
        const double theta[1] = {iv.theta};
        if (first) {
          // Where the matrix puts the other parameters at the first trial.
          const std::vector<double> x = profile.predicted_point(theta);
          for (std::size_t i = 0; i < x.size(); ++i) {
            if (i == k) continue;
            const double from = to_external(minimum.x[i], f.limits(i));
            const double to = to_external(x[i], f.limits(i));
            report.minos({MinosNote::Step::Predicted, i, sign, from, to});
          }
          first = false;
        }
        // Each side gets maxcalls of its own, counted from start_calls.
        return profile.at(theta, maxcalls - (f.calls() - start_calls));
      };
      const CrossingResult c = crossing_search(at, minimum.fval, tuning.up, amax, lim.limited);
      side.outcome = c.outcome;
      switch (c.outcome) {
        case CrossingOutcome::Found: side.error = trial + c.a * xdir - u; break;
        case CrossingOutcome::AtLimit: side.error = kUndefined; break;
        case CrossingOutcome::NewMinimum:
          result.new_minimum = true;
          result.new_x = profile.last_point();
          result.new_fval = profile.last_value();
          side.error = 0.0;
          // Returns before the outcome is reported; when this happens on the positive side, the
          // negative side keeps its default NotFound and 0.
          return result;
        default: side.error = 0.0; break;
      }
    }
    // Runs for both branches above, so a side with no room to move is reported too.
    switch (side.outcome) {
      case CrossingOutcome::Found: report.minos({MinosNote::Step::Found, k, sign, side.error}); break;
      case CrossingOutcome::AtLimit: report.minos({MinosNote::Step::AtLimit, k, sign}); break;
      case CrossingOutcome::CallLimit:
        report.minos({MinosNote::Step::CallLimit, k, sign, static_cast<double>(maxcalls)});
        break;
      default: report.minos({MinosNote::Step::NotCalculated, k, sign}); break;
    }
  }
  return result;
}

}  // namespace minuit
