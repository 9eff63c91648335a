// The fit configuration "minuit_u3_fit.inp". It is read afresh at every
// evaluation of the chi-square, so a change takes effect at the next one;
// reading it costs no more than parsing its lines.
#pragma once

#include <istream>
#include <string>

namespace u3 {

// The fit configuration's name in the working directory, where u3fit reads
// it and u3start looks for it first.
inline constexpr const char* kFitConfigurationName = "minuit_u3_fit.inp";

// The values of one evaluation read from the fit configuration.
struct FitConfiguration {
  bool bent = false;   // true: bent case, labels (v, K); false: linear case, labels (n, l)
  std::string dtfl;    // name of the experimental levels file
  int n2 = 0;          // N, the same for every block
  int lmax = 0;        // blocks l = 0 … lmax are fitted
  int vmax = 0;        // levels whose first label exceeds vmax are dropped
  bool eminl = false;  // true: each block measured from its own E_MIN state
  bool has_iprint = false;
  int iprint = 0;      // print level, when the file gives one
  std::string results;  // the results file to write at IFLAG 3 (results_file.hpp); empty: none
};

// read_fit_configuration — the fit configuration of one evaluation.
//
//   path  in  the file, kFitConfigurationName in the working directory.
//   returns   the values of the three groups; has_iprint tells whether the
//             file gave iprint (the caller then takes it as its print level
//             graf, and keeps the one it had otherwise).
//
// The file holds the named groups &inp0 (bent, dtfl), &inp1 (n2, lmax, vmax,
// eminl) and &inp2 (iprint, results), found in that order by scanning forward: text
// before a group's "&name" and groups of other names are passed over, and
// anything after the "/" that closes &inp2 is ignored. Within a group, items
// "name = value" come in any order, names in either case, separated by
// commas, blanks or line ends over as many lines as needed; "!" starts a
// comment to the end of the line, within a group and between groups alike
// (a "&name" in a comment opens no group); a repeated item keeps its last
// value.
// Logicals are T, F, .true. or .false. in either case; integers optionally
// signed decimal digits; dtfl a text quoted with ' or " (a doubled quote is
// one), kept whole less its trailing blanks; results a text quoted the same
// way, kept the same way (an empty one is refused: leaving the item out
// names no file). A line holds at most
// kMaxLineLength characters (common/files.hpp).
//
// Throws InputError, naming the file and the line (and the item), when the
// file is missing or cannot be read (with the system's reason); a line is
// longer than kMaxLineLength; a group is missing or out of order, or not closed by "/";
// an item does not belong to its group or has no "=" or no value; a value does
// not fit its item's type (a 32-bit integer, a logical, a quoted text); an
// item of &inp0 or &inp1 is left out (all are required; iprint and
// results may be omitted); n2 or lmax is negative. Checks nothing else: lmax <= n2 is the
// caller's check ("LMX > N2, SAYONARA "). Prints nothing.
FitConfiguration read_fit_configuration(const std::string& path = kFitConfigurationName);

// check_results_name — refuses a results file that is one of the fit's
// inputs, which its writing would destroy.
//
//   config  in  the configuration read from path.
//   path    in  the fit configuration's own name.
//
// Throws InputError naming the configuration and the results file when
// config.results names an existing file that is the configuration itself,
// the levels file (dtfl) or the file on standard input (the command
// stream), by identity (device and inode, through links), so that another
// spelling of the same name is caught too. A results file that does not
// exist yet, or no results file, passes.
void check_results_name(const FitConfiguration& config, const std::string& path);

// The same reading from an open stream (the fuzz targets feed it from
// memory); path names it in the messages only.
FitConfiguration read_fit_configuration(std::istream& in, const std::string& path);

}  // namespace u3
