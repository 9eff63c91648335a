#include "model/spectrum_programs.hpp"

int main() { return u3::model::run_spectrum_program("u3tridiag", u3::model::u3tridiag); }
