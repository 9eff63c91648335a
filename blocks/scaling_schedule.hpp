// The scaling schedule of the state assignment (Algorithm A): when the
// eigenstates are too mixed to read a label off, the mixing is scaled down by
// halving a factor f until they can be, and f is then raised back to 1 in
// adaptive steps, the labels being carried from step to step by the overlaps
// of successive eigenvectors.
#pragma once

#include "algebra/block.hpp"
#include "common/print_level.hpp"
#include "blocks/scaled_hamiltonian.hpp"

namespace u3 {

// Limits of the scaling loops: past any of them the assignment gives up
// scaling and labels the unscaled eigenstates one to one by the largest
// remaining squared component (with one warning line on the error stream).
inline constexpr double kSmallestScaleFactor = 0x1p-50;  // no halving below this factor
inline constexpr double kSmallestScaleStep = 1e-12;      // no scaling-up increment below this
inline constexpr int kMaxScaleTrials = 10000;            // scaled builds per assignment

// The matrices Algorithm A works in besides ham: trial Hamiltonians (ham2),
// states on the reference basis (states) and overlaps (overlap), each of
// leading dimension >= dim; and two vectors of at least dim elements.
struct AssignmentScratch {
  MatrixView ham2, states, overlap;
  int* new_labels;
  unsigned char* taken;
};

// Algorithm A with its bounds and fallback: everything assgnu3 does after
// its start line and the block's reference basis. Returns the trial count.
//
// guess (bent case, may be null): a label for each eigenstate, usually the
// labels the same block got at the previous evaluation. A unit vector has at
// most one component whose square exceeds 0.5, so when the guessed reference
// state of every eigenstate holds more than half of it, the first reading of
// Algorithm M is known from those dim components alone, without projecting
// all eigenstates (dim² work instead of dim³). Otherwise the reading
// projects as usual; the guess never changes a result.
// print: the print level and stream of the trace lines; the warning of a
// fallback goes to the error stream after print's stream is flushed.
int assign_states(bool bent, int N, int l, int dim, ScaledProblem& problem, MatrixView ham, double* eigval,
                  int* qlabel, const AssignmentScratch& scratch, Printout print, const int* guess = nullptr);


}  // namespace u3
