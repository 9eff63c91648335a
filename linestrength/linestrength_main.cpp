// linestrength: reads two state-file names from standard input and prints
// the squared dipole matrix element between the two states.
#include <iostream>

#include "common/run.hpp"
#include "linestrength/linestrength.hpp"

int main(int argc, char** argv) {
  const u3::Program program{
      "linestrength", "< names",
      "Reads the names of two state files on standard input; writes the squared\n"
      "dipole matrix element between their states on standard output.\n"};
  return u3::run_program(program, argc, argv, [] { u3::linestrength(std::cin, std::cout); });
}
