// The line-strength program: the squared dipole matrix element between two
// stored states of neighbouring blocks (N, l) and (N, l + 1), in extended
// precision.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "linestrength/extended.hpp"
#include "linestrength/tpmatrix.hpp"

namespace u3 {

struct StateFileNames {
  std::string first, second;
};

// read_state_file_names — one free-form read of the two state-file names.
//   in      in: the input (standard input in the program).
//   source  in: how messages call the input ("standard input").
// Returns both names, whole (a name cut short would open some other file). A name
// holding a blank, comma or slash must be quoted. Throws InputError saying
// which name is missing when a slash or the end of the input comes before
// the second name (an unquoted slash in the first name ends the read there).
StateFileNames read_state_file_names(std::istream& in, const std::string& source);

// squared_transition_element — M² with M = <upper| T⁺ |lower>.
//   N      in: the common N of both blocks, N >= 1.
//   l      in: the l of the lower block; the upper one is l + 1 <= N.
//   upper  in: the components of the state of (N, l + 1), block basis order.
//   lower  in: the components of the state of (N, l).
// Fills T⁺ with tpmatrix, forms v = T⁺·lower (tplus_times), then
// M = Σ_r upper_r·v_r over ascending r from 0, and returns M·M, all in
// extended precision. Neither state is normalised. The dimensions of the
// states must be those of their blocks (checked by read_state).
long double squared_transition_element(int N, int l, const ExtendedVector& upper, const ExtendedVector& lower);

// The two halves of squared_transition_element, for a list of many pairs of
// the same two blocks: T⁺ made once, each lower state raised once, then one
// sum per pair; the same operations in the same order, so the same bits.
//   raising_matrix — T⁺ from the block (N, l) to (N, l + 1), filled.
//   squared_overlap — M·M with M = Σ_r upper_r·raised_r over ascending r
//                     from 0, raised = tplus_times(T⁺, lower).
TplusBand raising_matrix(int N, int l);
long double squared_overlap(const ExtendedVector& upper, const ExtendedVector& raised);

// line_strength — the program's steps after both states are loaded.
//   N1, l1, state_1  in: the first state (its header checked by read_state).
//   N2, l2, state_2  in: the second state.
//   sources          in: how messages call the two states ("files 'a' and 'b'").
// Stops with "N1 /= N2. PROGRAM ABORTED" when the N differ, then with "IR
// SELECTION RULE VIOLATED. PROGRAM ABORTED" when the l do not differ by one;
// returns M² between the state of larger l (upper) and the other (lower).
// Components are finite, but large ones can carry M² beyond the extended
// range: such a result is refused with an InputError naming the sources,
// rather than printed as an infinity.
long double line_strength(int N1, int l1, const ExtendedVector& state_1, int N2, int l2,
                          const ExtendedVector& state_2, const std::string& sources);

// linestrength — the whole program: reads the two names from in, loads both
// states with read_state, stops with "N1 /= N2. PROGRAM ABORTED" when the N
// differ, then with "IR SELECTION RULE VIOLATED. PROGRAM ABORTED" when the l
// do not differ by one, puts the state of larger l first and writes M² on
// out as one free-form line at the full precision of the extended type.
// Throws what read_state_file_names and read_state throw, and Stop for the stops.
void linestrength(std::istream& in, std::ostream& out);

}  // namespace u3
