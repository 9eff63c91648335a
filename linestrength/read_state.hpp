// State files: a stored state of one block (N, l), read in extended precision.
//
// A state file holds the header N, l, dim (one free-form read, the three
// integers on one line or spread over several), then dim lines, line i
// holding the component c_i of the basis state |N; n_i, l> in the block basis
// order. Only the first number of a component line is read; nothing after
// the last component is read.
#pragma once

#include <istream>
#include <string>
#include <string_view>

#include "linestrength/extended.hpp"

namespace u3 {

// read_state — loads one stored state of a block (N, l) from a state file.
//   name   in:  the file name; trailing blanks are not part of it. The file
//               is opened afresh on every call and closed on return, so the
//               same name given twice loads the same state twice.
//   N      out: the header's N.
//   l      out: the header's l.
//   dim    out: the header's dim.
//   state  out: whatever it held is released first; then it holds the dim
//               components, state[i − 1] = c_i, each converted from its
//               decimal text straight to the extended type.
// The header is validated by check_state_header as soon as it is read, so
// nothing is allocated for a header that no block can have. Prints nothing.
// Throws InputError naming the file (and the line) when the file cannot be
// opened or read (with the system's reason; a directory is refused), a line
// is longer than kMaxLineLength (common/files.hpp), a number is missing or malformed, the file ends before the last
// component, or the header is refused; FatalError when the vector cannot be
// allocated (reserve_extended).
void read_state(std::string_view name, int& N, int& l, int& dim, ExtendedVector& state);

// The same reading from an open stream (the fuzz targets feed it from
// memory); source names it in the messages ("file 'a.st'").
void read_state(std::istream& in, const std::string& source, int& N, int& l, int& dim, ExtendedVector& state);

// state_source — how messages call the state file of the given name:
// file_source of the name less its trailing blanks.
std::string state_source(std::string_view name);

// check_state_header — refuses a header that is not a block of the algebra
// on which the dipole raising matrix can act.
//   where  in: the file and line, for the message ("file 'a.st', line 1").
//   N, l, dim  in: the header.
// Requires N >= 1 (T⁺ divides by N), 0 <= l <= N and dim equal to the
// dimension of the block (N, l); throws InputError naming the value at fault
// otherwise. Whether a partner block (N, l ± 1) exists is left to the caller.
void check_state_header(const std::string& where, int N, int l, int dim);

}  // namespace u3
