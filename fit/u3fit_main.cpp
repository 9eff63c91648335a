// u3fit: fits the general Hamiltonian to experimental bending levels. The
// minimiser reads its command stream from standard input and calls the
// objective, which evaluates the chi-square.
#include "common/run.hpp"
#include "fit/chisqre.hpp"
#include "fit/objective.hpp"
#include "minuit/minuit.hpp"

int main() {
  return u3::run_program("u3fit", [] {
    minuit::mintio(5, 6, 7);
    minuit::minuit(u3::fcn, [](std::span<const double> p) { return u3::chisqre(p); });
  });
}
