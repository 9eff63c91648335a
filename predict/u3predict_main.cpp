// u3predict: the levels, uncertainties, state files and line list of a
// fitted Hamiltonian (or of fourteen coefficients, or of the model).
#include <iostream>
#include <string>
#include <vector>

#include "common/lapack.hpp"
#include "common/run.hpp"
#include "predict/predict_program.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  return u3::run_program("u3predict", [&] {
    u3::use_one_blas_thread();
    try {
      u3::run_predict(u3::parse_predict_command_line(arguments), std::cout);
    } catch (const u3::FatalError& e) {
      // The block engine's refusals (a block too large) say what, not who.
      throw u3::FatalError(std::string("u3predict: ") + e.what());
    }
  });
}
