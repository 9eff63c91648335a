// The report of one block of a chi-square evaluation.
#pragma once

#include <span>
#include <vector>

#include "algebra/block.hpp"
#include "common/print_level.hpp"
#include "fit/experimental_levels.hpp"

namespace u3 {

// The text shown, right-aligned, in the Calc.Energy and Calc.-Exp. fields of
// a selected level that no eigenstate is paired with: it cannot be read as a
// number, so no value is ever invented for such a level.
inline constexpr const char* kNotPairedMark = "UNPAIRED";

// dsdtu3 — prints the report of the block (N, l) on print's stream.
//
//   bent        in  the case (labels (v K) or (n L)).
//   N, l        in  the block; dim = ⌊(N − l)/2⌋ + 1.
//   eigval      in  the dim energies, ascending, measured from emin.
//   sel_levels  in  the ndat selected levels of l.
//   ham         in  eigenvector i in column i over the dim × dim corner.
//   qlabel      in  the label of each eigenstate.
//   match       in  match[i]: the eigenstate paired with level i, or kNotPaired.
//   chi2_l      in  the partial chi-square.
//   print       in  the print level graf and the stream of the report.
// The sections, by print level graf: always the case line, the line with
// the number of data and the partial chi-square (D15.5) and the star blocks
// around the report; at 0 and above the table of experimental against
// calculated levels (when ndat > 0), one row per selected level; at 1 the
// calculated levels with their labels; at 2 the calculated levels again,
// each with its eigenvector; at 3 first the line "SUBROUTINE DSDT".
// Every record has its fixed layout, parsed once; a value too wide for its
// field shows as asterisks.
void dsdtu3(bool bent, int N, int l, std::span<const double> eigval, const std::vector<exp_level>& sel_levels,
            MatrixView ham, std::span<const int> qlabel, std::span<const int> match, double chi2_l, Printout print);

}  // namespace u3
