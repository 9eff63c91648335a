// Fit problems made from known coefficients: the levels of a Hamiltonian,
// computed by u3predict's route (predict_levels), written as a fit
// configuration and a levels file in a temporary directory.
#pragma once

#include <cstdio>
#include <string>

#include "algebra/hamiltonian.hpp"
#include "predict/levels.hpp"
#include "start/fit_problem.hpp"
#include "tests/run_process.hpp"

namespace u3::test {

struct SyntheticLevels {
  bool bent = true;
  int N = 30;
  int lmax = 0;
  int vmax = 6;
  double sigma = 0.01;
  Hampar hampar{};
};

// Writes minuit_u3_fit.inp and levels.dat into dir: every level of blocks
// 0 … lmax with a first label up to vmax, exact to the printed 17 digits,
// each with the error sigma (the reference level too: it is fitted at 0).
inline std::string write_synthetic(const TempDir& dir, const SyntheticLevels& s) {
  PredictionSetup setup;
  setup.bent = s.bent;
  setup.N = s.N;
  setup.lmax = s.lmax;
  setup.vmax = s.vmax;
  setup.hampar = s.hampar;
  const std::vector<PredictedLevel> levels = predict_levels(setup, nullptr);
  std::string text = std::to_string(levels.size()) + "\n";
  char line[120];
  for (const PredictedLevel& e : levels) {
    std::snprintf(line, sizeof line, "%.17g %g %d %d\n", e.energy, s.sigma, e.label, e.l);
    text += line;
  }
  dir.write("levels.dat", text);
  dir.write("minuit_u3_fit.inp", std::string("&inp0 bent = ") + (s.bent ? "T" : "F") + ", dtfl = 'levels.dat' /\n" +
                                     "&inp1 n2 = " + std::to_string(s.N) + ", lmax = " + std::to_string(s.lmax) +
                                     ", vmax = " + std::to_string(s.vmax) + ", eminl = F /\n&inp2 iprint = 0 /\n");
  return (dir.path() / "minuit_u3_fit.inp").string();
}

}  // namespace u3::test
