// linestrength: reads two state-file names from standard input and prints
// the squared dipole matrix element between the two states.
#include <iostream>

#include "common/run.hpp"
#include "linestrength/linestrength.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  return u3::run_program("linestrength", [] { u3::linestrength(std::cin, std::cout); });
}
