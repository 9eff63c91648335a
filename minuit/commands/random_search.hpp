// SEEK, IMPROVE and JUMP: the commands driven by the random generator.
#pragma once

#include "minuit/commands/command_code.hpp"
#include "minuit/records/command_reader.hpp"
#include "minuit/session/session.hpp"

namespace minuit {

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

}  // namespace minuit
