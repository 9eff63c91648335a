// SCAN and CONTOUR: F along one parameter and over a grid of two, the
// other parameters held.
#pragma once

#include <vector>

#include "minuit/commands/command_code.hpp"
#include "minuit/records/command_reader.hpp"
#include "minuit/session/session.hpp"

namespace minuit {

// SCAN [parno] [numpts] [from] [to]: F along one variable parameter (0:
// each in turn) with the others held, plotted at print level >= 1; the
// parameter is left at the best value seen (status IMPROVED).
int scan_command(Session& session, const CrackedCommand& command);

// CONTOUR par1 par2 [devs] [ngrid]: a character map of the levels
// Fmin + i^2 UP on a grid of +- devs errors, the other parameters held.
int contour_command(Session& session, const CrackedCommand& command);

// The two parameters of CONTOUR and MNCONTOUR from arguments 1 and 2 (a
// first 0 with exactly two variable parameters means those); false unless
// both are variable and different.
bool contour_pair(const Session& session, const std::vector<double>& args, int& k1, int& k2);

}  // namespace minuit
