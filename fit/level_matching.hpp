// Pairing of the experimental levels of a block with its eigenstates.
#pragma once

#include <span>
#include <vector>

#include "common/print_level.hpp"
#include "fit/experimental_levels.hpp"

namespace u3 {

// The mark in `match` of a selected level that no eigenstate carries the
// label of (a label outside the block's label set).
inline constexpr int kNotPaired = -1;

// cpxpdtu3 — pairs the selected levels of the block (N, l) with its
// eigenstates and sums the block's partial chi-square.
//
//   N, l        in   the block.
//   sel_levels  in   the ndat levels of l (slctlu3), in table order.
//   eigval      in   the dim energies, ascending, measured from emin.
//   qlabel      in   the label of each eigenstate (a permutation of the
//                    block's label set, state_assignment.hpp).
//   match       out  match[i] (i < ndat, match.size() >= ndat): the index
//                    (0-based) into eigval of the eigenstate whose label is
//                    the first label of level i, or kNotPaired.
//   chi2_l      out  Σ (eigval[match[i]] − E_exp(i))² / σ(i)² over the
//                    paired levels whose error σ is not exactly 0 (a NaN
//                    error is not 0 and its term is added as it comes).
//   print       in   prints at print level 3 "STARTING SUBROUTINE CPXPDTU3"
//                    and "LEVING SUBROUTINE CPXPDTU3"; at 2 "EXPER. LEVELS",
//                    ndat, "NOT FITTED LEVELS" and the number of paired
//                    levels with error 0.
// The caller counts the fitted data.
void cpxpdtu3(int N, int l, const std::vector<exp_level>& sel_levels, std::span<const double> eigval,
              std::span<const int> qlabel, std::span<int> match, double& chi2_l, Printout print);

}  // namespace u3
