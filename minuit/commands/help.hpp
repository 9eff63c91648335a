// HELP: what the commands do.
#pragma once

#include "minuit/commands/command_code.hpp"
#include "minuit/records/command_reader.hpp"
#include "minuit/session/session.hpp"

namespace minuit {

// HELP [command]: the command list, or what one command does; HELP SET and
// HELP SHOW list the items.
int help_command(Session& session, const CrackedCommand& command);

}  // namespace minuit
