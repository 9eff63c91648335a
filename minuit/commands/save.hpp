// SAVE and its reading back: the parameters and the matrix as records of
// the command language.
#pragma once

#include <cstddef>
#include <vector>

#include "minuit/commands/command_code.hpp"
#include "minuit/session/session.hpp"

namespace minuit {

// SAVE: title, parameter definitions (value, error, limits; the error 0
// for non-variable parameters) and the packed internal matrix, as records
// that read back with SET INPUT, written to the save unit's file.
int save_command(Session& session);

// SET COVARIANCE: the packed lower triangle of the internal matrix V (NPAR
// (NPAR+1)/2 values, NPAR the number of variable parameters) becomes the
// accurate error matrix; printed at print level >= 0, the table at >= 1.
void set_covariance(Session& session, const std::vector<double>& packed);

}  // namespace minuit
