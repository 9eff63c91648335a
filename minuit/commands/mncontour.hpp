// MNCONTOUR: the points of a contour of F with the other parameters
// minimised.
#pragma once

#include "minuit/commands/command_code.hpp"
#include "minuit/records/command_reader.hpp"
#include "minuit/session/session.hpp"

namespace minuit {

// MNCONTOUR par1 par2 [npts]: points of the Fmin + UP contour with the other
// variable parameters minimised, counter-clockwise from the largest par1.
int mncontour_command(Session& session, const CrackedCommand& command);

}  // namespace minuit
