// SET and SHOW: the settings of the session and what it can show of itself.
#pragma once

#include "minuit/commands/command_code.hpp"
#include "minuit/commands/command_reader.hpp"
#include "minuit/session/printout.hpp"
#include "minuit/session/session.hpp"

namespace minuit {

// SET and SHOW (the command word starts with SET or SHO).
int set_or_show(Session& session, const CrackedCommand& command, bool is_set);

// sets_limits — whether a command word (CrackedCommand::word) is SET
// LIMITS, or LIMITS, its obsolete form: what u3start reads of the commands.
bool sets_limits(const std::string& word);

// The list of the items of SET and SHOW (what SHOW SET and HELP SET print).
void list_set_show_items(Printout& print);

}  // namespace minuit
