// The fit's two input files: the fit configuration "minuit_u3_fit.inp" and
// the experimental levels file it names. (Declarations fixed by the lead; the
// readers' owner completes the headers and the implementation.)
#pragma once

#include <string>
#include <vector>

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

// Reads the named-group file (groups inp0, inp1, inp2 in that order).
// Throws InputError naming the file, the line and the item at fault.
FitConfiguration read_fit_configuration(const std::string& path = "minuit_u3_fit.inp");

// `exp_level`: one experimental level.
struct exp_level {
  double energy = 0;
  double error = 0;
  int first_label = 0;   // n (linear case) or v (bent case)
  int second_label = 0;  // l (linear case) or K (bent case); blocks are selected by it
};

// rdxenru3 — reads, checks, filters and sorts the experimental levels of the
// file dtfl into exp_table (stable by second label, then energy) and fills
// lxpoin(0 … lmax + 1): lxpoin[l] is the number of kept levels whose second
// label is below l, so the levels of l are exp_table[lxpoin[l] … lxpoin[l+1]-1].
void rdxenru3(bool bent, const std::string& dtfl, int lmax, int vmax, std::vector<exp_level>& exp_table,
              std::vector<int>& lxpoin);

// slctlu3 — copies the levels of block l, in table order, into sel_levels
// (ndat = sel_levels.size()). Reuses the vector's storage.
void slctlu3(int l, const std::vector<exp_level>& exp_table, const std::vector<int>& lxpoin,
             std::vector<exp_level>& sel_levels);

}  // namespace u3
