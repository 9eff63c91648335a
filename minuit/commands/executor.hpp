// The command executor: looks a cracked command up in the command table
// and runs it on the session. It reads nothing; the records come from the
// driver.
#pragma once

#include "minuit/commands/command_reader.hpp"
#include "minuit/session/session.hpp"

namespace minuit {

// Return codes of a command.
enum CommandCode {
  kExecuted = 0,
  kBlank = 1,
  kUnreadable = 2,
  kUnknown = 3,      // unknown command or invalid argument
  kAbnormal = 4,     // no convergence, call limit, …
  kParameters = 5,
  kSetInput = 6,
  kSetTitle = 7,
  kSetCovariance = 8,
  kEnd = 10,
  kExit = 11,
  kReturn = 12,
};

// execute: echoes the command (print level >= 0), counts it, sets the
// default call limit (200 + 100 npar + 5 npar^2) and tolerance (0.1 UP)
// for arguments 1 and 2 <= 0, and runs it. END, EXIT, STOP and RETURN make
// the final IFLAG=3 call first unless it was made at the current minimum
// or argument 1 is non-zero.
int execute(Session& session, const CrackedCommand& command);

// SET and SHOW (the command word starts with SET or SHO).
int set_or_show(Session& session, const CrackedCommand& command, bool is_set);

// Converts a numeric argument to an integer, clamped to a safe range
// (numbers are read as reals; parameter numbers and counts are whole).
int argument_to_int(double value);

}  // namespace minuit
