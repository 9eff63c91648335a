// What the chi-square evaluations of one fit share: made by the program,
// handed to the objective and to chisqre, kept for the whole run.
#pragma once

#include "fit/experimental_levels.hpp"
#include "fit/final_evaluation.hpp"
#include "fit/fit_workspace.hpp"

namespace u3 {

struct FitContext {
  explicit FitContext(EigenMethod method = EigenMethod::fast) : workspace(method) {}

  // The print level: the iprint of the last fit configuration that gave one,
  // 0 before.
  int graf = 0;
  // The IFLAG of the minimiser's call in progress, stored by the objective
  // before it asks for the chi-square (3 = the final call of a fit, which
  // forces the block reports).
  int iflag = 0;
  // The number of fitted data of the last evaluation (selected levels with a
  // non-zero error), read by the objective for its SDEV line.
  int number_data = 0;
  // Whether an eigensolver's failure to converge has been reported: one
  // warning line per run.
  bool solver_warned = false;
  // Which warnings about the levels file have been printed: each kind once
  // per run, although the file is read at every evaluation.
  LevelsWarned levels_warned;
  // How many blocks an evaluation may build, solve and label at once (the
  // program's choice; 1 runs them one after the other). The output is the
  // same whatever the number.
  int threads = 1;

  FitWorkspace workspace;
  // What the last evaluation with IFLAG 3 recorded for the results file;
  // its config.results is empty when that evaluation's configuration names
  // no results file.
  FinalEvaluation final_evaluation;
};

}  // namespace u3
