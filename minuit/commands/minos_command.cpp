// The MINOS command: preparation, the parameters in turn, new minima and
// the MINOS table.
#include "minuit/commands/minos_command.hpp"

#include <algorithm>
#include <cmath>

#include "common/fortran_format.hpp"
#include "minuit/core/minos.hpp"
#include "minuit/core/parabolic_errors.hpp"
#include "minuit/session/session_algorithms.hpp"
#include "minuit/session/session_report.hpp"

namespace minuit {

using u3::format_I;

namespace {

void new_minimum_notice(Listing& p) {
  const std::string v(" " + std::string(79, 'V'));
  p.line(v);
  p.line(" VV" + std::string(75, ' ') + "VV");
  p.line(" VV   MINOS HAS FOUND A FUNCTION VALUE BELOW THE MINIMUM IT WAS GIVEN.        VV");
  p.line(" VV   THE MINIMIZATION WILL CONTINUE FROM THERE, THEN MINOS STARTS AGAIN.     VV");
  p.line(" VV" + std::string(75, ' ') + "VV");
  p.line(" " + std::string(33, ' ') + "VVVVVVVVVVVVV");
  p.line(" " + std::string(37, ' ') + "VVVVV");
  p.line(" " + std::string(39, ' ') + "V");
}

}  // namespace

// Prepares the minimum and the error matrix, then runs MINOS on each requested parameter. When
// MINOS finds a lower F, the fit moves there and MIGRAD runs. The whole list then starts over, and
// the counts from the earlier pass are dropped.
int minos_command(Session& s, const CrackedCommand& c, long maxcalls) {
  // The parameters asked for: arguments 2 … 7 up to the first 0.
  std::vector<int> asked;
  // c.args[0] is maxcalls, so parameters come from c.args[1] to c.args[6]. A 0 ends the list, so
  // "MINOS 500 0 3" asks for all of them.
  for (std::size_t i = 1; i < c.args.size() && i <= 6; ++i) {
    const int k = argument_to_int(c.args[i]);
    if (k == 0) break;
    asked.push_back(k);
  }
  if (s.state.npar() == 0) {
    s.set_origin("MINOS");
    s.state.status = StatusWord::Unchanged;
    s.print.line(" THERE ARE NO MINOS ERRORS TO CALCULATE.");
    return kExecuted;
  }
  const long start = s.nfcn;
  // One budget is shared by all passes and counted from the command's start. With npar 3 and
  // maxcalls 500 it allows 2·4·500 = 4000 calls before the check at each parameter gives up.
  const long cap = start + 2 * (static_cast<long>(s.state.npar()) + 1) * maxcalls;
  int code = kExecuted;
  int found = 0, missed = 0, requested = 0;
  for (bool again = true; again;) {
    again = false;
    ensure_minimum_and_matrix(s, "MINOs", maxcalls);
    s.set_origin("MINOS");
    // Set on every pass, so the reported call counts stay relative to the command's start across
    // restarts.
    s.nfcn_origin = start;
    found = missed = requested = 0;
    std::vector<int> list = asked;
    if (list.empty()) list = s.table.internal_order();
    for (int k : list) {
      const int i = s.table.internal_index(k);
      // A fixed, constant or undefined number has no internal index. It is skipped without
      // counting as requested.
      if (i < 0) {
        s.print.line(" PARAMETER NUMBER" + format_I(k, 5) + " NOT VARIABLE. IGNORED.");
        continue;
      }
      if (s.nfcn > cap) {
        s.print.blank();
        s.print.line(" TOO MANY FUNCTION CALLS. MINOS GIVES UP");
        s.print.blank();
        code = kAbnormal;
        break;
      }
      ++requested;
      Objective f = s.objective();
      SessionReport report(s, true, true);
      const MinosResult r = minos_errors(f, s.state, static_cast<std::size_t>(i), s.tuning, maxcalls, report);
      // The objective counts its own calls, and these are copied back to the session after each
      // parameter.
      s.nfcn = f.calls();
      if (r.new_minimum) {
        s.new_minimum(r.new_x, r.new_fval, s.nfcn, StatusWord::NewMinimum, MatrixAfter::Forgotten, [&s] {
          if (s.settings.print_level >= 0) s.print_minos_table();
          new_minimum_notice(s.print);
        });
        // The cap is checked again before MIGRAD, so a new minimum found late does not start a
        // further pass.
        if (s.nfcn > cap) {
          s.print.blank();
          s.print.line(" TOO MANY FUNCTION CALLS. MINOS GIVES UP");
          s.print.blank();
          return kAbnormal;
        }
        run_migrad(s, maxcalls, 0.1 * s.tuning.up);
        again = true;
        // Leaving the inner loop with again set restarts from ensure_minimum_and_matrix at the new
        // point.
        break;
      }
      Parameter& p = s.table[k];
      p.minos_negative = r.negative.error;
      p.minos_positive = r.positive.error;
      for (const MinosSide* side : {&r.negative, &r.positive}) {
        if (side->outcome == CrossingOutcome::Found) ++found;
        else ++missed;
      }
    }
  }
  s.nfcn_origin = start;
  s.origin = "MINOS";
  if (requested == 0) {
    s.state.status = StatusWord::Unchanged;
    s.print.line(" THERE ARE NO MINOS ERRORS TO CALCULATE.");
    return code;
  }
  // Each requested parameter contributes two sides. None missed gives Successful, none found gives
  // Failure, and a mix gives Problems.
  s.state.status = missed == 0 ? StatusWord::Successful : found == 0 ? StatusWord::Failure : StatusWord::Problems;
  if (s.settings.print_level >= 0) s.print_minos_table();
  if (s.settings.print_level >= 2) s.print_matrix(false);
  return code;
}

}  // namespace minuit
