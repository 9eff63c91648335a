/*
 * Runs the u3tridiag body, the lowest levels for N up to 40000, through run_spectrum_program.
 */
#include "model/spectrum_programs.hpp"

int main(int argc, char** argv) {
  return u3::model::run_spectrum_program("u3tridiag", "the lowest energy levels of the block (N, l), N up to 40000,", argc, argv, u3::model::u3tridiag);
}
