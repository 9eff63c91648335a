// The plain parameters file of u3predict: the fourteen coefficients.
#pragma once

#include <istream>
#include <string>

#include "algebra/hamiltonian.hpp"

namespace u3 {

// read_parameters_file — the fourteen coefficients P11, P21, P22, P23, P31,
// P32, P33, P41, P42, P43, P44, P45, P46, P47, in this order, as one
// free-form read: reals separated by blanks, commas or line ends, over as
// many lines as needed; nothing after the fourteenth is read.
//   path  in  the file.
// Throws InputError naming the file, the line and the coefficient when the
// file cannot be opened, a value is missing or is not a finite real, or a
// slash ends the read early. Prints nothing.
Hampar read_parameters_file(const std::string& path);

// The same from an open stream (the fuzz target); source names it in the
// messages ("file 'p.txt'").
Hampar read_parameters(std::istream& in, const std::string& source);

}  // namespace u3
