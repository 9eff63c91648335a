// Writing state files: the eigenvectors of a program stored for linestrength.
#pragma once

#include <span>
#include <string>

#include "linestrength/extended.hpp"

namespace u3 {

// state_file_text — the text of the state file of one state of the block (N, l).
//   N, l        in  the block; the caller guarantees 1 <= N and 0 <= l <= N.
//   components  in  the state's dim = block_dim(N, l) components in the
//                   block basis order (checked; std::invalid_argument otherwise).
// Returns the header line "N l dim" and then one line per component, each the
// shortest text that reads back to the same double: the file read_state reads.
std::string state_file_text(int N, int l, std::span<const double> components);

// stored_components — the components as read_state reads them back from the
// text of state_file_text, in extended precision: each decimal text
// converted to the extended type, not the double widened. A computation on
// these gives, bit for bit, what linestrength gives on the written files.
ExtendedVector stored_components(std::span<const double> components);

}  // namespace u3
