// The experimental levels file the fit configuration names: read, checked,
// filtered and sorted afresh at every evaluation of the chi-square
// (rdxenru3), its levels selected block by block (slctlu3).
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "common/print_level.hpp"

namespace u3 {

// `exp_level`: one experimental level.
struct exp_level {
  double energy = 0;
  double error = 0;      // uncertainty; a level with error exactly 0 is kept but not fitted
  int first_label = 0;   // n (linear case) or v (bent case)
  int second_label = 0;  // l (linear case) or K (bent case); blocks are selected by it
};

// The kept levels of an evaluation as rdxenru3 leaves them: the table and
// its offsets by block.
struct FitLevels {
  std::vector<exp_level> table;
  std::vector<int> lxpoin;
};

// Which warnings about the levels file a run has printed. The file is read
// at every evaluation, and each kind is reported once per run.
struct LevelsWarned {
  bool extra_records = false;       // level records after the M of the count
  bool unreachable_labels = false;  // a kept level that no state of its block carries
  bool duplicate_labels = false;    // two kept levels with the same labels
};

// How many level records after the M of the count are counted for the
// warning at most: enough to tell a wrong count, and a bound on the time an
// endless file can take.
inline constexpr int kCountedExtraRecords = 1000;

// rdxenru3 — reads, checks, filters and sorts the experimental levels.
//
//   bent       in   true: bent case (no parity test); false: linear case.
//   dtfl       in   name of the levels file, relative to the working
//                   directory: a count M, then M free-form records energy,
//                   error, first label a, second label b (real, real,
//                   integer, integer).
//   N          in   the total number of quanta of every block: the kept
//                   levels' labels are checked against the label sets of
//                   the blocks (N, b).
//   lmax       in   levels with b > lmax are dropped; 0 <= lmax (the caller
//                   has checked lmax <= N, which bounds the size of lxpoin).
//   vmax       in   levels with a > vmax are dropped.
//   exp_table  out  the kept levels, sorted stably by second label and, within
//                   one second label, by energy (equal levels keep file order).
//                   Its storage is reused from call to call; no capacity limit.
//   lxpoin     out  lmax + 2 offsets: lxpoin[l] is the number of kept levels
//                   with second label below l, so the levels of l are
//                   exp_table[lxpoin[l] … lxpoin[l+1] − 1] and lxpoin[lmax+1]
//                   is the number of kept levels.
//   warned     in/out  the warnings the run has printed; a kind already
//                   printed is neither looked for nor printed again, a kind
//                   printed now is set.
//   print      in   the print level and stream of the lines below.
//
// In the linear case a record with a % 2 != b % 2 (remainders with the sign
// of the dividend), kept or not, prints the free-form line "ERROR: LINEAR
// CASE WITH n = ", a, " l = ", b on print's stream and stops the run with
// "ERROR READING EXPERIMENTAL ENERGIES" (throws Stop). Throws InputError,
// naming the file, the line, the item and the record, for a missing file or
// one that cannot be read (with the system's reason), a line longer than
// kMaxLineLength, a negative M, a value that is not a number of its type (labels must be 32-bit
// integers, energies and errors finite reals), a file that ends before M
// records, a negative error, and a level with b < 0 (it can belong to no
// block; checked after the parity test). An error of −0 is stored as 0.
//
// Once the M records are read, three kinds of warning, each one line on the
// error stream after print's stream is flushed, at most once per run:
//   - a kept level whose first label no state of the block (N, b) carries
//     (linear case: a outside l … n_max; bent case: a outside 0 … dim − 1;
//     no state at all when b > N), the first such record:
//     "WARNING: " file ", LINE " line ", LEVEL RECORD " k " OF " M ": NO
//     STATE OF THE BLOCK N = " N " L = " b " CARRIES THE LABELS n = " a
//     " l = " b "; THE LEVEL STAYS UNPAIRED" (bent case "v = " a " K = " b);
//   - two kept levels with the same labels, the pair whose later record
//     comes first: "WARNING: " file ", LINE " line ", LEVEL RECORD " k " OF "
//     M ": THE LABELS n = " a " l = " b " ARE ALSO THOSE OF LEVEL RECORD " j
//     "; BOTH LEVELS ARE PAIRED WITH ONE STATE";
//   - level records after the M of the count: the records that follow are
//     read and counted until one does not read as a level record (text, a
//     missing item, the end of the file; blank lines are passed over) or
//     kCountedExtraRecords are counted: "WARNING: " file " HOLDS LEVEL
//     RECORDS BEYOND ITS COUNT M = " M " (" count " MORE); ONLY THE FIRST "
//     M " ARE READ", with "(" kCountedExtraRecords " OR MORE)" at the bound.
//     Nothing after M records is read once this warning has been printed.
// Dropped levels are not looked at for the first two.
//
// Prints at print level 3 the line "SUBROUTINE READENERG" first and, last,
// the listing: an empty line, "EXPERIMENTAL ENERGIES", an empty line; for
// l = 0 … lmax the lines "VIBRATIONAL ANGULAR MOMENTUM", l and "LXPOIN",
// lxpoin[l+1], lxpoin[l], then one line a, b, energy, error per level of l;
// an empty line.
void rdxenru3(bool bent, const std::string& dtfl, int N, int lmax, int vmax, std::vector<exp_level>& exp_table,
              std::vector<int>& lxpoin, LevelsWarned& warned, Printout print);

// The same reading from an open stream (the fuzz targets feed it from
// memory), without the trace line "SUBROUTINE READENERG"; dtfl names the
// stream in the messages only.
void rdxenru3(bool bent, const std::string& dtfl, std::istream& in, int N, int lmax, int vmax,
              std::vector<exp_level>& exp_table, std::vector<int>& lxpoin, LevelsWarned& warned, Printout print);

// slctlu3 — the levels of block l, in table order (energy ascending).
//
//   l           in   the block; for l outside 0 … lmax nothing is selected.
//   exp_table   in   the table of rdxenru3.
//   lxpoin      in   its offsets.
//   sel_levels  out  the levels of exp_table[lxpoin[l] … lxpoin[l+1] − 1]
//                    whose second label is l, copied; ndat = sel_levels.size().
//                    Its storage is reused.
//   print       in   the print level and stream of the lines below.
//
// Prints at print level 3 the line "SUBROUTINE SELECT VL" and then an empty
// line, "EXPERIMENTAL ENERGIES FOR L =", l, an empty line, "NDAT", ndat, one
// line a, b, energy, error per selected level, and an empty line.
void slctlu3(int l, const std::vector<exp_level>& exp_table, const std::vector<int>& lxpoin,
             std::vector<exp_level>& sel_levels, Printout print);

}  // namespace u3
