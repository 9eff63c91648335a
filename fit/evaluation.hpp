// The chi-square of the fit as a function of its inputs: the fourteen
// parameters, the configuration and the experimental levels, what the
// caller asks, the print level; it returns what it found as a value.
#pragma once

#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "algebra/block.hpp"
#include "algebra/hamiltonian.hpp"
#include "fit/experimental_levels.hpp"
#include "fit/fit_configuration.hpp"
#include "fit/fit_context.hpp"
#include "formats/results_file.hpp"

namespace u3 {

// What the caller asks of an evaluation: the minimiser's IFLAG in words.
enum class Asked {
  value,         // the chi-square (IFLAG 1, 4 and any other)
  final_report,  // IFLAG 3: the block reports at any print level, and the final record
  gradient,      // IFLAG 2: the chi-square; the derivatives come from a BlockVisitor
};
Asked asked_by(int iflag);

// One selected experimental level of an evaluation, as paired.
struct LevelRecord {
  int l = 0;      // its block (K in the bent case)
  int label = 0;  // its first label (n or v)
  double experimental = 0.0;
  double sigma = 0.0;  // 0: kept but not fitted
  // The paired eigenstate's energy from the reference, NaN when unpaired.
  double calculated = std::numeric_limits<double>::quiet_NaN();
  // The paired eigenstate's index in its block (its column in the block's
  // eigenvectors, SolvedBlock), or −1 when unpaired.
  int state = -1;
};

// What the final call (Asked::final_report) adds for the results file.
struct FinalRecord {
  FitConfiguration config;                  // the configuration of that evaluation
  std::vector<CalculatedLevel> calculated;  // every eigenstate with label <= vmax, block by block, ascending
};

struct Evaluation {
  double chi2 = 0.0;
  int number_data = 0;  // selected levels with a non-zero error, paired or not
  int print_level = 0;  // the level it printed at: the configuration's iprint, or the one given
  // Every selected level, block by block in table order. The chi-square is
  // the sum of ((calculated − experimental) / sigma)² over the records with
  // state >= 0 and sigma != 0, summed block by block.
  std::vector<LevelRecord> levels;
  std::optional<FinalRecord> final;  // present when asked final_report
};

// A block as solved, handed to a BlockVisitor in block order, after its
// pairing and before its workspace serves another block. What a derivative
// of the energies needs: the eigenvectors of the paired states
// (<psi|dH/dP_k|psi>), and the reference state's, which lies in block 0
// unless eminl is true.
struct SolvedBlock {
  int N = 0, l = 0, dim = 0;
  MatrixView vectors;                 // eigenvector i in column i + 1, block basis order
  std::span<const double> energies;   // from the reference, ascending
  std::span<const int> labels;        // the label of each eigenstate
  int reference = -1;                 // the state of this block that became the reference, or −1
};
using BlockVisitor = std::function<void(const SolvedBlock&)>;

// evaluate — one complete evaluation of the chi-square.
//
//   p        in  p[0 … 13] = P11, P21, P22, P23, P31, P32, P33, P41, P42,
//                P43, P44, P45, P46, P47 (the order of the hampar slots).
//   config   in  the fit configuration; lmax <= n2.
//   levels   in  the experimental levels as rdxenru3 read them for config.
//   asked    in  what the caller asks.
//   print_level  in  the print level in force (config's iprint, when it
//                gives one, takes its place).
//   context  in/out  the run's workspace, warned-once flags and threads.
//   visit    in  called for each block in order, when given.
// Returns the chi-square, the data count, the records of the levels and,
// when asked final_report, the final record. For each l = 0 … lmax builds
// the block, solves it and labels its eigenstates (solve_block), measures
// the energies from the E_MIN state (e_min_state), pairs them with the
// levels of l (cpxpdtu3) and prints the block report (dsdtu3) when the
// print level is above 0 or asked final_report. Prints on standard output
// by print level: 0 the summary line "NUMBER OF DATA = " … "CHI2 = " … "
// SDEV = " (SDEV infinite or NaN with no data); 1 (or final_report) the
// block reports and the parameter echo; 2 "J(E_MIN) = "; 3 the eigenvalue
// lists; 4 the per-block "N = " header. The first eigensolver of the run
// that does not converge prints one line "WARNING: " routine " DID NOT
// CONVERGE (INFO = " info ") IN BLOCK N = " … " L = " … on the error
// stream, and the evaluation goes on with what the routine returned.
// Reads no file and needs no working directory.
Evaluation evaluate(std::span<const double> p, const FitConfiguration& config, const FitLevels& levels, Asked asked,
                    int print_level, FitContext& context, const BlockVisitor& visit = {});

}  // namespace u3
