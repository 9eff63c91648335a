// FIX, RELEASE and RESTORE: parameters taken out of the minimisation and
// given back.
#pragma once

#include "minuit/commands/command_code.hpp"
#include "minuit/records/command_reader.hpp"
#include "minuit/session/session.hpp"

namespace minuit {

// FIX parno …: each listed variable parameter held at its value (its
// internal record kept for RELEASE); the reasons printed for those that
// cannot be. kAbnormal when too many are fixed already.
int fix_command(Session& session, const CrackedCommand& command);

// RELEASE parno …: each listed fixed parameter variable again.
int release_command(Session& session, const CrackedCommand& command);

// RESTORE [0|1]: releases every fixed parameter (0) or the last one fixed
// (1); kUnknown for another argument.
int restore_command(Session& session, const CrackedCommand& command);

}  // namespace minuit
