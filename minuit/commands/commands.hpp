// The commands of error analysis and exploration, each in its own file,
// called by the executor with the session and the cracked command.
#pragma once

#include "minuit/commands/command_reader.hpp"
#include "minuit/session/session.hpp"
#include "minuit/session/session_algorithms.hpp"

namespace minuit {

// MINOS [maxcalls] [parno …]: MINOS errors of the listed variable
// parameters (up to 6; none, or a leading 0, means all), maxcalls per
// parameter and side. Returns kAbnormal when some side could not be found.
int minos_command(Session& session, const CrackedCommand& command, long maxcalls);

// SAVE: title, parameter definitions (value, error, limits; the error 0
// for non-variable parameters) and the packed internal matrix, as records
// that read back with SET INPUT, written to the save unit's file.
int save_command(Session& session);

// SET COVARIANCE n: the packed lower triangle of the internal matrix V
// (n (n+1)/2 values) becomes the accurate error matrix when n is the
// number of variable parameters; printed at print level >= 0, the table
// at >= 1.
void set_covariance(Session& session, std::size_t n, const std::vector<double>& packed);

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

// MNCONTOUR par1 par2 [npts]: points of the Fmin + UP contour with the other
// variable parameters minimised, counter-clockwise from the largest par1.
int mncontour_command(Session& session, const CrackedCommand& command);

// The generator of SEEK, IMPROVE and JUMP: seed <- 40014 (seed mod 53668)
// - 12211 floor(seed / 53668) (+ 2147483563 when negative); returns
// seed * 4.656613e-10, in (0, 1).
double next_random(long& seed);

// SEEK [maxfail] [devs]: Metropolis search in a box of +- devs errors,
// ending after maxfail (100 + 20 npar) successive failures or ten times as
// many trials; the best point is kept.
int seek_command(Session& session, const CrackedCommand& command);

// IMPROVE [maxcalls] [attempts]: simplex searches from random starts within
// two errors for points below Fmin (attempts default npar + 4); a truly new
// minimum continues as MINIMIZE, otherwise code 4 at the old minimum.
int improve_command(Session& session, const CrackedCommand& command, long maxcalls);

// JUMP [step]: every variable parameter moved at random by up to
// +- step errors (2), F evaluated there, MINOS errors forgotten.
int jump_command(Session& session, const CrackedCommand& command);

// HELP [command]: the command list, or what one command does; HELP SET and
// HELP SHOW list the items.
int help_command(Session& session, const CrackedCommand& command);

}  // namespace minuit
