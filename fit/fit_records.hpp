// The global records of u3fit that belong to the fit itself.
//
// u3fit shares a few values between the minimiser's objective and the
// chi-square evaluation; they live here, together, and nowhere else:
//   minuit_iflag  the IFLAG of the minimiser's call in progress, stored by the
//                 objective before it asks for the chi-square (3 = the final
//                 call of a fit, which forces the block reports);
//   number_data   the number of fitted data of the last evaluation (selected
//                 levels with a non-zero error), read by the objective for its
//                 SDEV line.
// The other records of the program are the print level `graf`
// (common/print_level.hpp) and the Hamiltonian coefficients `hampar`
// (algebra/hamiltonian.hpp). All keep their last values between calls.
#pragma once

namespace u3 {

extern int minuit_iflag;
extern int number_data;

}  // namespace u3
