/*
 * Runs the u3states body, levels with eigenvectors, through run_spectrum_program.
 */
#include "model/spectrum_programs.hpp"

int main(int argc, char** argv) {
  return u3::model::run_spectrum_program("u3states", "the energy levels of the block (N, l) and their eigenvectors", argc, argv, u3::model::u3states);
}
