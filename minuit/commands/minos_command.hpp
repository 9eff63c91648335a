// The MINOS command: the MINOS errors of the session's parameters.
#pragma once

#include "minuit/commands/command_code.hpp"
#include "minuit/records/command_reader.hpp"
#include "minuit/session/session.hpp"

namespace minuit {

// MINOS [maxcalls] [parno …]: MINOS errors of the listed variable
// parameters (up to 6; none, or a leading 0, means all), maxcalls per
// parameter and side. Returns kAbnormal when some side could not be found.
int minos_command(Session& session, const CrackedCommand& command, long maxcalls);

}  // namespace minuit
