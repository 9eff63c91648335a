#include "model/spectrum_programs.hpp"

int main() { return u3::model::run_spectrum_program("u3levels", u3::model::u3levels); }
