// u3start: start values for u3fit from the model, and the least-squares
// search from many starts.
#include <iostream>
#include <string>
#include <vector>

#include "common/lapack.hpp"
#include "common/run.hpp"
#include "start/start_program.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  return u3::run_program("u3start", [&] {
    u3::use_one_blas_thread();
    u3::start::run_start(u3::start::parse_start_command_line(arguments), std::cout, std::cerr);
  });
}
