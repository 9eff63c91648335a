// The core's algorithms run on a session: on its current state, with its
// printout, the result taken over as its new state. What several commands
// share (MIGRAD, a minimum and a matrix before an error analysis) is here.
#pragma once

#include "minuit/core/migrad.hpp"
#include "minuit/core/simplex.hpp"
#include "minuit/session/session.hpp"

namespace minuit {

// MIGRAD on the session's state with its printout (origin MIGRAD): at most
// maxcalls calls, converged when the EDM is below 0.002 tolerance UP.
// Sets the session's convergence and call-limit flags.
MigradResult run_migrad(Session& session, long maxcalls, double tolerance);

// SIMPLEX likewise (origin SIMPLEX).
SimplexResult run_simplex(Session& session, long maxcalls, double tolerance);

// MINIMIZE: MIGRAD; if it fails short of the call limit, SIMPLEX with the
// calls left, then MIGRAD again. Returns true when the last of them
// converged.
bool minimize(Session& session, long maxcalls, double tolerance);

// HESSE on the session's state (evaluating the minimum first if needed),
// errors updated, without the tables of the HESSE command.
void hesse_on_session(Session& session);

// MNCUVE: before MINOS and MNCONTOUR, a minimum (MIGRAD if not converged,
// announced with " FUNCTION MUST BE MINIMIZED BEFORE CALLING " + caller)
// and an accurate matrix (HESSE without its printout); a diagonal matrix
// improvised, with a warning, if there is still none.
void ensure_minimum_and_matrix(Session& session, const char* caller, long maxcalls);

}  // namespace minuit
