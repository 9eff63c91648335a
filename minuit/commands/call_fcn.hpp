// CALL FCN and the final call of END, EXIT, RETURN and STOP.
#pragma once

#include "minuit/commands/command_code.hpp"
#include "minuit/records/command_reader.hpp"
#include "minuit/session/session.hpp"

namespace minuit {

// CALL FCN iflag: one call of FCN at the current values. A value below the
// minimum becomes the minimum (its table printed for IFLAG <= 5 at print
// level >= 0); IFLAG 3 marks the final call as made; IFLAG > 5 resets the
// minimum.
int call_fcn_command(Session& session, const CrackedCommand& command);

// END, EXIT, RETURN, STOP [1]: the final IFLAG=3 call unless it was made at
// the current minimum or argument 1 is non-zero; answers `ending`.
int end_command(Session& session, const CrackedCommand& command, CommandCode ending);

}  // namespace minuit
