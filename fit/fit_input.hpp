// The fit's two input files: the fit configuration "minuit_u3_fit.inp" and
// the experimental levels file it names. Both are read afresh at every
// evaluation of the chi-square, so a change to either takes effect at the
// next one; reading them costs no more than parsing and sorting their lines.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "common/print_level.hpp"

namespace u3 {

// The values of one evaluation read from the fit configuration.
struct FitConfiguration {
  bool bent = false;   // true: bent case, labels (v, K); false: linear case, labels (n, l)
  std::string dtfl;    // name of the experimental levels file (at most 30 characters)
  int n2 = 0;          // N, the same for every block
  int lmax = 0;        // blocks l = 0 … lmax are fitted
  int vmax = 0;        // levels whose first label exceeds vmax are dropped
  bool eminl = false;  // true: each block measured from its own E_MIN state
  bool has_iprint = false;
  int iprint = 0;      // print level, when the file gives one
};

// read_fit_configuration — the fit configuration of one evaluation.
//
//   path  in  the file, "minuit_u3_fit.inp" in the working directory.
//   returns   the values of the three groups; has_iprint tells whether the
//             file gave iprint (the caller then takes it as its print level
//             graf, and keeps the one it had otherwise).
//
// The file holds the named groups &inp0 (bent, dtfl), &inp1 (n2, lmax, vmax,
// eminl) and &inp2 (iprint), found in that order by scanning forward: text
// before a group's "&name" and groups of other names are passed over, and
// anything after the "/" that closes &inp2 is ignored. Within a group, items
// "name = value" come in any order, names in either case, separated by
// commas, blanks or line ends over as many lines as needed; "!" starts a
// comment to the end of the line; a repeated item keeps its last value.
// Logicals are T, F, .true. or .false. in either case; integers optionally
// signed decimal digits; dtfl a text quoted with ' or " (a doubled quote is
// one), of which the first 30 characters less trailing blanks are kept.
//
// Throws InputError, naming the file and the line (and the item), when the
// file is missing; a group is missing or out of order, or not closed by "/";
// an item does not belong to its group or has no "=" or no value; a value does
// not fit its item's type (a 32-bit integer, a logical, a quoted text); an
// item of &inp0 or &inp1 is left out (all are required; iprint may be
// omitted); n2 or lmax is negative. Checks nothing else: lmax <= n2 is the
// caller's check ("LMX > N2, SAYONARA "). Prints nothing.
FitConfiguration read_fit_configuration(const std::string& path = "minuit_u3_fit.inp");

// The same reading from an open stream (the fuzz targets feed it from
// memory); path names it in the messages only.
FitConfiguration read_fit_configuration(std::istream& in, const std::string& path);

// `exp_level`: one experimental level.
struct exp_level {
  double energy = 0;
  double error = 0;      // uncertainty; a level with error exactly 0 is kept but not fitted
  int first_label = 0;   // n (linear case) or v (bent case)
  int second_label = 0;  // l (linear case) or K (bent case); blocks are selected by it
};

// rdxenru3 — reads, checks, filters and sorts the experimental levels.
//
//   bent       in   true: bent case (no parity test); false: linear case.
//   dtfl       in   name of the levels file, relative to the working
//                   directory: a count M, then M free-form records energy,
//                   error, first label a, second label b (real, real,
//                   integer, integer); lines after the last record are not read.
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
//   print      in   the print level and stream of the lines below.
//
// In the linear case a record with a % 2 != b % 2 (remainders with the sign
// of the dividend), kept or not, prints the free-form line "ERROR: LINEAR
// CASE WITH n = ", a, " l = ", b on print's stream and stops the run with
// "ERROR READING EXPERIMENTAL ENERGIES" (throws Stop). Throws InputError,
// naming the file, the line, the item and the record, for a missing file, a
// negative M, a value that is not a number of its type (labels must be 32-bit
// integers, energies and errors finite reals), a file that ends before M
// records, and a level with b < 0 (it can belong to no block; checked after
// the parity test).
//
// Prints at print level 3 the line "SUBROUTINE READENERG" first and, last,
// the listing: an empty line, "EXPERIMENTAL ENERGIES", an empty line; for
// l = 0 … lmax the lines "VIBRATIONAL ANGULAR MOMENTUM", l and "LXPOIN",
// lxpoin[l+1], lxpoin[l], then one line a, b, energy, error per level of l;
// an empty line.
void rdxenru3(bool bent, const std::string& dtfl, int lmax, int vmax, std::vector<exp_level>& exp_table,
              std::vector<int>& lxpoin, Printout print);

// The same reading from an open stream (the fuzz targets feed it from
// memory), without the trace line "SUBROUTINE READENERG"; dtfl names the
// stream in the messages only.
void rdxenru3(bool bent, const std::string& dtfl, std::istream& in, int lmax, int vmax,
              std::vector<exp_level>& exp_table, std::vector<int>& lxpoin, Printout print);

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
