// The chi-square of the fit in its working directory: the files read, then
// the evaluation (evaluation.hpp).
#pragma once

#include <ostream>
#include <span>

#include "fit/evaluation.hpp"
#include "fit/fit_context.hpp"

namespace u3 {

// chisqre — one evaluation of the chi-square as the minimiser's objective
// makes it.
//
//   p        in  the fourteen parameters P11 … P47 (evaluate); at least 14.
//   iflag    in  the minimiser's IFLAG of the call (asked_by gives what it asks).
//   print_level  in  the print level in force before this call.
//   context  in/out  the run's workspace, warned-once flags and threads.
//   visit    in  handed to evaluate.
// Reads "minuit_u3_fit.inp" in the working directory; prints at print
// level 3 "tSTARTING CHISQRE CALCULATION" and "CHISQRE :: IFLAG = ", iflag;
// stops with "LMX > N2, SAYONARA " when lmax > N; refuses a block too large
// for the machine (FatalError) before it reads the experimental levels
// (rdxenru3: their warnings come once per run); then returns evaluate's
// value. Input errors of the two files end the run (InputError, Stop).
Evaluation chisqre(std::span<const double> p, int iflag, int print_level, FitContext& context,
                   const BlockVisitor& visit = {});

// The parameter echo: six lines with P11 in G15.5 and the others in G15.6,
// grouped by the number of bodies, each line led by `leading_blanks` blanks
// (1 in the evaluation's echo, 3 in the objective's final one).
void write_parameter_echo(std::ostream& out, std::span<const double> p, int leading_blanks);

}  // namespace u3
