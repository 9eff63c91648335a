/*
 * Runs the u3levels body through run_spectrum_program and exits with its status.
 */
#include "model/spectrum_programs.hpp"

int main(int argc, char** argv) {
  return u3::model::run_spectrum_program("u3levels", "the energy levels of the block (N, l)", argc, argv, u3::model::u3levels);
}
