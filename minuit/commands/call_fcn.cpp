// CALL FCN and the final call of END, EXIT, RETURN and STOP.
#include "minuit/commands/call_fcn.hpp"

namespace minuit {

int call_fcn_command(Session& s, const CrackedCommand& c) {
  const int iflag = c.args.empty() ? 0 : argument_to_int(c.args[0]);
  const double f = s.call_fcn(iflag);
  if (f != kUndefined) {
    bool lower = false;
    if (s.state.fval == kUndefined || f < s.state.fval) {
      s.state.fval = f;
      lower = true;
    }
    if (s.settings.print_level >= 0 && iflag <= 5 && lower) s.print_table(TableShown::ByMatrixStatus);
    if (iflag == 3) s.fval3 = f;
  }
  if (iflag > 5) s.reset(Reset::Minimum);
  return kExecuted;
}

int end_command(Session& s, const CrackedCommand& c, CommandCode ending) {
  // The final call of a fit, unless made already at this minimum or suppressed.
  if ((c.args.empty() || c.args[0] == 0.0) && s.fval3 != s.state.fval) {
    if (s.settings.print_level >= 0) {
      s.print.blank();
      s.print.line(" CALL TO USER FUNCTION WITH IFLAG = 3");
      s.print.blank();
    }
    s.fval3 = s.call_fcn(3, s.fval3);
  }
  return ending;
}

}  // namespace minuit
