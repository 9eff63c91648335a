/*
 * Classifies a Hamiltonian by solving blocks 0 and 1 through predict_levels and comparing the
 * lowest l = 1 energy with the ground-state reference.
 */
#include "predict/level_class.hpp"

#include <limits>
#include <sstream>
#include <vector>

#include "predict/levels.hpp"

namespace u3 {

LevelClass level_class(bool bent, int N, const Hampar& hampar) {
  PredictionSetup setup;
  setup.bent = bent;
  setup.N = N;
  // Only blocks 0 and 1 are needed, and eminl false keeps block 0's reference for block 1.
  setup.lmax = 1;
  setup.eminl = false;
  setup.hampar = hampar;
  double lowest = std::numeric_limits<double>::infinity();
  // The class needs the energies alone: the labels' warnings are dropped.
  std::ostringstream labels_warnings;
  for (const PredictedLevel& e : predict_levels(setup, nullptr, labels_warnings))
    if (e.l == 1 && e.energy < lowest) lowest = e.energy;
  // A lowest level of exactly 0 counts as unphysical.
  return lowest > 0.0 ? LevelClass::physical : LevelClass::unphysical;
}

std::string_view level_class_name(LevelClass c) { return c == LevelClass::physical ? "physical" : "unphysical"; }

}  // namespace u3
