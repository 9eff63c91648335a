// The bodies of the three model spectrum programs. Each reads the five
// values N, l, output option, eps, xi (one per line) from `in`, writes its
// free-form lines to `out`, and ends by returning (status 0), by u3::Stop
// ("LMX > N2, SAYONARA ", "N2 > N2MAX, SAYONARA ", and in u3tridiag
// "ERROR :: IOPTS > DIM. SAYONARA BABY"), or by u3::InputError (a missing
// or malformed value, l < 0, N = 1, energies beyond double range).
#pragma once

#include <istream>
#include <ostream>
#include <string_view>
#include <vector>

#include "algebra/block.hpp"
#include "model/model_input.hpp"

namespace u3::model {

// u3levels — energy levels of the block (N <= 6000) in ascending order.
//   option 0: one line, E_1;
//   option 1 or negative: dim lines, E_i;
//   option 2 or above 3: dim lines, E_i − E_1;
//   option 3: the lines of option 2, a line of 36 '#', then dim − 1 lines
//             "i  E_(i+1) − E_i".
// The block is tridiagonal: dsterf on the diagonal and upper off-diagonal of
// model_tridiagonal gives the eigenvalues of dsyev job "N" on the dense block
// bit for bit, in O(dim²) time and O(dim) storage. Its status is not examined.
void u3levels(std::istream& in, std::ostream& out);

// u3states — levels and eigenvectors of the block (N <= 6000).
//   a line holding dim; then for the lowest state (option 0) or for every
//   state in ascending energy (any other option): a line holding E_j and dim
//   lines "c_ij  n_i  l", i = 1 … dim in the block basis order.
// tridiagonal_eigenpairs on model_tridiagonal gives every state (option 0
// too, so that its lines are the first of the others'), then each takes the
// sign of make_largest_component_positive: the energies are dsyev's on the
// dense block to rounding, the eigenvectors dsyev's to rounding once their
// signs follow the same rule. The lines are formatted on available_cores()
// threads; the bytes are those of one free-form write per line.
void u3states(std::istream& in, std::ostream& out);

// u3tridiag — the lowest levels of the block (N <= 40000) from hamu3trid.
//   option 0: E_1; option 1 or negative: E_1 … E_dim; option 2: E_i − E_1
//   for all i; option k, 3 <= k <= dim: E_1 … E_k; option > dim: the stop
//   "ERROR :: IOPTS > DIM. SAYONARA BABY".
// All levels (options 1, 2, negative) come from tridiagonal_levels; the
// lowest 1 or k from dstevx (bisection, abstol 2·dlamch("S"), range "I"),
// whose negative status is printed as a line "ERROR :: THE  k -TH ARGUMENT
// AN ILLEGAL VALUE" with the levels following anyway.
void u3tridiag(std::istream& in, std::ostream& out);

// The programs' work on an admitted block (start_model_run), as values:
// what the Python module returns, the same bits as the programs print.
//
// model_levels — every level of the block, ascending: u3levels' levels.
std::vector<double> model_levels(const ModelInput& input);

// model_states — every level of the block into E[0 … dim − 1] and its
// eigenvector into column j + 1 of Z (Z.ld() >= dim), solved on `threads`
// threads, with the sign of make_largest_component_positive: u3states'
// states.
void model_states(const ModelInput& input, int threads, double* E, MatrixView Z);

// tridiagonal_model_levels — u3tridiag's levels of the block: every level
// from tridiagonal_levels when lowest <= 0, else the lowest `lowest` by
// bisection (dstevx), stopping with "ERROR :: IOPTS > DIM. SAYONARA BABY"
// when the block has fewer. illegal_argument is the argument dstevx
// refused (a negative status), 0 when none; the levels follow anyway.
struct TridiagonalLevels {
  std::vector<double> levels;
  int illegal_argument = 0;
};
TridiagonalLevels tridiagonal_model_levels(const ModelInput& input, int lowest);

// The whole of a program's main: run_program with the body on standard input
// and output, and a usage text saying that the program reads the five values
// and writes `writes` ("the energy levels of the block (N, l)"). Returns the
// exit status.
int run_spectrum_program(std::string_view name, std::string_view writes, int argc, const char* const argv[],
                         void (*body)(std::istream&, std::ostream&));

}  // namespace u3::model
