// The chi-square of the fit for one set of the fourteen parameters.
#pragma once

#include <ostream>
#include <span>

#include "fit/fit_workspace.hpp"

namespace u3 {

inline constexpr int kFitParameters = 14;

// chisqre — one complete evaluation of the chi-square.
//
//   p   in  p[0 … 13] = P11, P21, P22, P23, P31, P32, P33, P41, P42, P43,
//           P44, P45, P46, P47 (the order of the hampar slots); at least 14
//           values.
// Returns the total chi-square: the sum over the blocks l = 0 … lmax of the
// partial chi-squares of the matched levels.
//
// Every call reads "minuit_u3_fit.inp" in the working directory (its print
// level goes to graf), stops with "LMX > N2, SAYONARA " when lmax > N,
// stores p in hampar slots 1 … 14, reads the experimental levels, and for
// each l builds the block (hbldu3gen), diagonalises it, labels its
// eigenstates (assgnu3), measures the energies from the E_MIN state (the
// eigenstate with the lowest label: of each block when eminl is true, of the
// l = 0 block for all blocks when it is false), pairs them with the levels of
// l (cpxpdtu3) and prints the block report (dsdtu3) when graf > 0 or
// minuit_iflag = 3. Sets number_data to the selected levels with a non-zero
// error. Prints by print level: 0 the summary line "NUMBER OF DATA = " …
// "CHI2 = " … " SDEV = " (SDEV infinite or NaN with no data); 1 (or IFLAG 3)
// the block reports and the parameter echo; 2 "J(E_MIN) = "; 3 the start
// lines and the eigenvalue lists; 4 the per-block "N = " header.
// Input errors of the two files end the run (InputError, Stop); a block too
// large for the machine is a FatalError.
//
// This form uses the program's own workspace, kept for the whole run.
double chisqre(std::span<const double> p);

// The same evaluation in a workspace of the caller's.
double chisqre(std::span<const double> p, FitWorkspace& workspace);

// The parameter echo: six lines with P11 in G15.5 and the others in G15.6,
// grouped by the number of bodies, each line led by `leading_blanks` blanks
// (1 in the evaluation's echo, 3 in the objective's final one).
void write_parameter_echo(std::ostream& out, std::span<const double> p, int leading_blanks);

}  // namespace u3
