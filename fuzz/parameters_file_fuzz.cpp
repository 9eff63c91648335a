// Feeds the parameters-file reader of u3predict (read_parameters) from
// memory: either fourteen finite coefficients or an input error naming the
// file (and a line the input has).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "common/run.hpp"
#include "fuzz/fuzz_check.hpp"
#include "formats/parameters_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = u3_fuzz_text(data, size);
  const std::string source = "file 'p.txt'";
  std::istringstream in(text);
  try {
    const u3::Hampar p = u3::read_parameters(in, source);
    for (double x : p) u3_fuzz_check(std::isfinite(x), "a coefficient that is not finite accepted");
  } catch (const u3::InputError& error) {
    u3_fuzz_check_message(error.what(), source, text);
  }
  return 0;
}
