// The results file of u3fit: the state of a fit at an evaluation with IFLAG 3
// (parameters, their errors and covariance, the chi-square, the levels), in
// JSON at full precision, for u3predict and for the user's own scripts.
//
// The file is one object with these members (docs/results-file.md):
//   "format": "u3fit-results", "version": 1,
//   "configuration": {"bent", "N", "lmax", "vmax", "eminl", "levels_file"},
//   "parameters": fourteen {"name", "value", "free", "error", "minos_lower",
//                 "minos_upper", "limits"}, P11 … P47 in order,
//   "covariance": {"names", "matrix", "status", "edm", "errdef"} or null,
//   "chi2", "n_data", "n_free", "dof", "chi2_per_dof", "sdev",
//   "minimizer_status", "converged", "calls",
//   "levels": {"l", "label", "energy_exp", "sigma", "energy_calc", "residual"} each,
//   "calculated": {"l", "label", "energy"} each.
// A real that is not finite or not defined is written null, and read back
// as NaN.
#pragma once

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algebra/hamiltonian.hpp"

namespace u3 {

inline constexpr const char* kResultsFormat = "u3fit-results";
inline constexpr int kResultsVersion = 1;

struct ResultsParameter {
  std::string name;
  double value = 0.0;
  bool free = false;  // variable in the minimiser at that call
  double error = std::numeric_limits<double>::quiet_NaN();        // parabolic error; NaN: none
  double minos_lower = std::numeric_limits<double>::quiet_NaN();  // negative MINOS error; NaN: none
  double minos_upper = std::numeric_limits<double>::quiet_NaN();
  std::optional<std::array<double, 2>> limits;  // lower and upper limit, when it has them
};

// The words of the covariance's status, as the results file writes them.
inline constexpr std::array<std::string_view, 4> kMatrixStatusWords = {"accurate", "approximate",
                                                                       "forced positive-definite", "none"};

// matrix_status_word — the word for the minimiser's matrix status istat:
// 3 accurate, 1 approximate, 2 forced positive-definite, any other none.
std::string_view matrix_status_word(int istat);

// The external covariance matrix of the free parameters.
struct ResultsCovariance {
  std::vector<std::string> names;  // the free parameters, in the minimiser's internal order
  std::vector<double> matrix;      // n × n, row-major, symmetric
  std::string status;              // one of kMatrixStatusWords
  double edm = std::numeric_limits<double>::quiet_NaN();
  double errdef = 1.0;             // UP: the matrix is 2·UP times the inverse Hessian

  int size() const { return static_cast<int>(names.size()); }
  double operator()(int i, int j) const { return matrix[static_cast<std::size_t>(i * size() + j)]; }
};

// One experimental level of the evaluation; energy_calc and residual
// (calculated − experimental) are NaN when no eigenstate carries its label.
struct ResultsLevel {
  int l = 0, label = 0;
  double energy_exp = 0.0, sigma = 0.0;
  double energy_calc = std::numeric_limits<double>::quiet_NaN();
  double residual = std::numeric_limits<double>::quiet_NaN();
};

// One calculated level: block l (K in the bent case), first label (n or v),
// energy from the reference state.
struct CalculatedLevel {
  int l = 0, label = 0;
  double energy = 0.0;
};

struct FitResults {
  // The fit configuration of the evaluation.
  bool bent = false;
  int N = 0, lmax = 0, vmax = 0;
  bool eminl = false;
  std::string levels_file;

  std::array<ResultsParameter, kHamparSlots> parameters;
  std::optional<ResultsCovariance> covariance;

  double chi2 = 0.0;
  int n_data = 0, n_free = 0, dof = 0;
  double chi2_per_dof = std::numeric_limits<double>::quiet_NaN();  // chi2 / dof, NaN when dof <= 0
  double sdev = std::numeric_limits<double>::quiet_NaN();          // sqrt(chi2 / n_data), as printed
  std::string minimizer_status;  // the status word of the minimiser's tables
  // Whether the last minimising command converged and no command after it
  // failed; absent from files of earlier versions.
  std::optional<bool> converged;
  long calls = 0;                // calls of the objective so far

  std::vector<ResultsLevel> levels;
  std::vector<CalculatedLevel> calculated;

  // The values of the fourteen parameters, in order.
  std::array<double, kHamparSlots> values() const;
};

// results_json — the results file's text for these results (ends with a line end).
std::string results_json(const FitResults& results);

// read_results — the results of a results file.
//   path  in  the file.
// Reads and checks everything the file must hold: the format and version;
// every member listed above of its type (integers where the file has them,
// a real or null where a value may be undefined); fourteen parameters named
// P11 … P47 in order; a covariance whose names are the free parameters in
// file order and whose matrix is n × n for its n names. Members it does not
// know are passed over, so later versions may add them.
// Throws InputError naming the file, the line and the member at fault
// ("file 'fit.json', line 40: covariance.matrix: 2 rows for 3 names") when
// the file cannot be read, is not JSON, is not a results file or lacks or
// mistypes a member. Prints nothing.
FitResults read_results(const std::string& path);

// The same from a text in memory (the fuzz target); source names it in the
// messages ("file 'fit.json'").
FitResults parse_results(std::string_view text, const std::string& source);

}  // namespace u3
