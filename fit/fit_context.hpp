// What the chi-square evaluations of one fit share: made by the program,
// handed to the objective and to the evaluations, kept for the whole run.
#pragma once

#include <ostream>

#include "fit/experimental_levels.hpp"
#include "fit/fit_workspace.hpp"

namespace u3 {

struct FitContext {
  explicit FitContext(EigenMethod method = EigenMethod::fast) : workspace(method) {}

  // The print level in force: the iprint of the last fit configuration that
  // gave one, 0 before. The objective keeps it from each evaluation's
  // returned print level and hands it to the next.
  int graf = 0;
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
  // Where the evaluations' warnings go; null: the error stream. u3start
  // gathers each start's own.
  std::ostream* warnings = nullptr;

  FitWorkspace workspace;
};

}  // namespace u3
