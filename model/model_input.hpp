// The five input values shared by u3levels, u3states and u3tridiag, and the
// checks that decide whether their block may be built.
#pragma once

#include <istream>
#include <string>

#include "model/hampar.hpp"

namespace u3::model {

// Largest N of the dense programs (u3levels, u3states): dim <= 3001.
inline constexpr int kN2maxDense = 6000;
// Largest N of u3tridiag: dim <= 20001.
inline constexpr int kN2maxTridiagonal = 40000;

// N, l, the output option, eps and xi, one free-form read each, and where
// they came from (for messages).
struct ModelInput {
  int N = 0;
  int l = 0;
  int option = 0;
  double eps = 0.0;
  double xi = 0.0;
  std::string source;  // "standard input"
  // Line numbers of the reads of N, l, eps and xi; 0 for values a caller
  // gave (the Python module), which messages then name by source alone.
  int line_N = 0;
  int line_l = 0;
  int line_eps = 0;
  int line_xi = 0;
  Hampar hampar{};     // the coefficients, set by start_model_run
};

// Reads the five values, each with its own free-form read (so each starts on
// a new line and the rest of its line is skipped). A missing or malformed
// value throws InputError naming the source, the line and the value.
ModelInput read_model_input(std::istream& in, const std::string& source);

// Decides whether the block (N, l) of the input may be built, in this order:
//   1. l > N         — stop "LMX > N2, SAYONARA " (status 0), even when N is
//                      above n2max as well;
//   2. N > n2max     — stop "N2 > N2MAX, SAYONARA " (status 0);
//   3. l < 0 (and so any negative N that passed 1) — InputError: such a
//                      block has no basis and its dimension could exceed
//                      the capacity;
//   4. N = 1         — InputError: the coefficient xi·eps/(N − 1) divides by
//                      zero.
// The two stops keep their texts and their order; the refusals come after
// them, so every input that stopped before still stops the same way.
void admit_block(const ModelInput& input, int n2max);

// The common start of the three programs: reads the five values, admits the
// block (admit_block with n2max) and sets `hampar` from eps and xi
// (make_hampar). Returns the input. The programs print no trace lines: their
// print level is 0, and none of their builders traces.
ModelInput start_model_run(std::istream& in, int n2max);

// The same start from values a caller gives (no option, no lines): admits
// the block and sets `hampar`. source names the caller in messages.
ModelInput start_model_run(int N, int l, double eps, double xi, int n2max, const std::string& source);

// Refuses (InputError naming eps and xi) a block whose diagonal d(0 … dim−1)
// and off-diagonal e(0 … dim−2) are so large that its eigenvalues or their
// differences would not be finite doubles: 2·(max|d| + 2·max|e|), a bound of
// every |E_i − E_j| by Gershgorin's theorem, must be finite. Costs O(dim).
void check_elements_finite(const ModelInput& input, const double* d, const double* e, int dim);

}  // namespace u3::model
