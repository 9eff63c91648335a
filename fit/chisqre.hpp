// The chi-square of the fit for one set of the fourteen parameters.
#pragma once

#include <ostream>
#include <span>

#include "algebra/hamiltonian.hpp"
#include "fit/fit_context.hpp"
#include "fit/level_derivatives.hpp"

namespace u3 {

inline constexpr int kFitParameters = kHamparSlots;

// chisqre — one complete evaluation of the chi-square.
//
//   p       in  p[0 … 13] = P11, P21, P22, P23, P31, P32, P33, P41, P42, P43,
//               P44, P45, P46, P47 (the order of the hampar slots); at
//               least 14 values.
//   context in/out  the fit's context: its print level graf (replaced by
//               the configuration's iprint when it gives one), the IFLAG of
//               the call in progress, its workspace; receives number_data.
// Returns the total chi-square: the sum over the blocks l = 0 … lmax of the
// partial chi-squares of the matched levels.
//
// Every call reads "minuit_u3_fit.inp" in the working directory, stops with
// "LMX > N2, SAYONARA " when lmax > N, takes p as the coefficients hampar,
// reads the experimental levels, and for each l builds the block, solves it
// and labels its eigenstates (solve_block), measures the energies from the
// E_MIN state (the eigenstate with the lowest label: of each block when
// eminl is true, of the l = 0 block for all blocks when it is false), pairs
// them with the levels of l (cpxpdtu3) and prints the block report (dsdtu3) when graf > 0 or IFLAG
// is 3. Sets number_data to the selected levels with a non-zero error.
// Prints on standard output by print level: 0 the summary line "NUMBER OF
// DATA = " … "CHI2 = " … " SDEV = " (SDEV infinite or NaN with no data); 1
// (or IFLAG 3) the block reports and the parameter echo; 2 "J(E_MIN) = "; 3
// the start lines and the eigenvalue lists; 4 the per-block "N = " header.
// The first eigensolver of the run that does not converge prints one line
// "WARNING: " routine " DID NOT CONVERGE (INFO = " info ") IN BLOCK N = " …
// " L = " … on the error stream, and the evaluation goes on with what the
// routine returned. The levels file's warnings (labels no state carries,
// repeated labels, records beyond the count) come once per run each, as
// rdxenru3 prints them. Input errors of the two files end the run (InputError,
// Stop); a block too large for the machine is a FatalError.
//
// With `derivatives`, the same evaluation also gives the fitted levels with
// their residuals and exact derivatives (level_derivatives.hpp), taken from
// each block's eigenvectors while they are at hand; it prints the same.
double chisqre(std::span<const double> p, FitContext& context, FitDerivatives* derivatives = nullptr);

// fitted_residuals — the residuals (E_calc − E_exp)/σ of the fitted levels
// at the coefficients p and their derivatives with respect to P11 … P47:
// one evaluation (chisqre, printing what it prints at the print level of
// the context and configuration) with its derivatives. Row i of the
// Jacobian is levels[i].jacobian; `defined` false means a fitted level
// or a reference state is degenerate in its block at p.
FitDerivatives fitted_residuals(std::span<const double> p, FitContext& context);

// The parameter echo: six lines with P11 in G15.5 and the others in G15.6,
// grouped by the number of bodies, each line led by `leading_blanks` blanks
// (1 in the evaluation's echo, 3 in the objective's final one).
void write_parameter_echo(std::ostream& out, std::span<const double> p, int leading_blanks);

}  // namespace u3
