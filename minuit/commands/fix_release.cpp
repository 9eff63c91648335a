// FIX, RELEASE and RESTORE: parameters taken out of the minimisation and
// given back.
#include "minuit/commands/fix_release.hpp"

#include <string>

#include "common/fortran_format.hpp"
#include "minuit/core/parabolic_errors.hpp"

namespace minuit {

using u3::format_I;

namespace {

// Shared by FIX and RELEASE. Each argument is handled in turn, so a bad number is reported and
// skipped while the others still act. The matrix is reset once at the end, not once per parameter.
int fix_or_release(Session& s, const CrackedCommand& c, bool fixing) {
  if (c.args.empty()) {
    // The command word is printed without its trailing blanks, e.g. " FIX:  NO PARAMETERS
    // REQUESTED ".
    s.print.line(" " + c.word.substr(0, c.word.find_last_not_of(' ') + 1) + ":  NO PARAMETERS REQUESTED ");
    return kExecuted;
  }
  bool changed = false, hard_error = false;
  for (double a : c.args) {
    const int k = argument_to_int(a);
    if (fixing) {
      // s.fix tells whether anything changed and may set hard_error, which makes the result
      // kAbnormal; the remaining arguments are still processed.
      changed |= s.fix(k, &hard_error);
      continue;
    }
    // Variable here means in range, defined and not constant; a parameter that is all three but
    // not fixed needs no release.
    const bool variable = ParameterTable::in_range(k) && s.table[k].defined() && s.table[k].kind != Kind::Constant;
    if (variable && !s.table[k].fixed) {
      s.print.line(" PARAMETER" + format_I(k, 4) + " ALREADY VARIABLE. IGNORED.");
      continue;
    }
    // Undefined and constant parameters are sought among the fixed ones,
    // as any other; they are never found there.
    if (!variable) {
      if (s.table.fixed_stack().empty()) s.no_fixed_parameters();
      else s.print.line(" PARAMETER" + format_I(k, 4) + " NOT FIXED.  CANNOT BE RELEASED.");
      continue;
    }
    s.release(k);
    changed = true;
  }
  // Only a change invalidates the error matrix, but the parabolic errors are recomputed in either
  // case, so the printed table is current.
  if (changed) s.reset(Reset::Matrix);
  update_errors(s.state, s.table.internal_limits(), s.tuning.up);
  if (changed && s.settings.print_level > 1) s.print_table(TableShown::ByMatrixStatus);
  return hard_error ? kAbnormal : kExecuted;
}

}  // namespace

int fix_command(Session& s, const CrackedCommand& c) { return fix_or_release(s, c, true); }

int release_command(Session& s, const CrackedCommand& c) { return fix_or_release(s, c, false); }

int restore_command(Session& s, const CrackedCommand& c) {
  const int code = c.args.empty() ? 0 : argument_to_int(c.args[0]);
  if (code != 0 && code != 1) {
    s.print.line(" IGNORED.  UNKNOWN ARGUMENT:" + format_I(code, 4));
    return kUnknown;
  }
  // Argument 1 gives back only the most recently fixed parameter; 0 or no argument gives back all
  // of them.
  if (code == 1) s.release_last();
  else s.restore_all();
  s.reset(Reset::Matrix);
  update_errors(s.state, s.table.internal_limits(), s.tuning.up);
  if (s.settings.print_level > 1) s.print_table(TableShown::ByMatrixStatus);
  return kExecuted;
}

}  // namespace minuit
