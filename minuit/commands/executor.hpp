// The command executor: looks a cracked command up in the command table
// and runs it on the session. It reads nothing; the records come from the
// driver.
#pragma once

#include "minuit/commands/command_code.hpp"
#include "minuit/records/command_reader.hpp"
#include "minuit/session/session.hpp"

namespace minuit {

// execute: echoes the command (print level >= 0), counts it, sets the
// default call limit (200 + 100 npar + 5 npar^2) and tolerance (0.1 UP)
// for arguments 1 and 2 <= 0, and runs it. END, EXIT, STOP and RETURN make
// the final IFLAG=3 call first unless it was made at the current minimum
// or argument 1 is non-zero.
int execute(Session& session, const CrackedCommand& command);

}  // namespace minuit
