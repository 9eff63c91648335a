// Feeds the results-file reader of u3predict (parse_results, and the JSON
// reader under it) from memory. A text either gives results that hold
// together (fourteen parameters P11 … P47; a covariance of n × n for the n
// free parameters; a 1 <= N, 0 <= lmax <= N), which write back to a text
// that reads back to the same, or is refused with an input error naming its
// source (and a line the input has).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/run.hpp"
#include "formats/results_file.hpp"
#include "fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = u3_fuzz_text(data, size);
  const std::string source = "file 'fit.json'";
  u3::FitResults r;
  try {
    r = u3::parse_results(text, source);
  } catch (const u3::InputError& error) {
    u3_fuzz_check_message(error.what(), source, text);
    return 0;
  }
  u3_fuzz_check(r.N >= 1 && r.lmax >= 0 && r.lmax <= r.N, "a block range outside 0 <= lmax <= N accepted");
  std::size_t free = 0;
  for (std::size_t k = 0; k < r.parameters.size(); ++k) {
    u3_fuzz_check(r.parameters[k].name == u3::kHamparNames[k], "a parameter out of order accepted");
    free += r.parameters[k].free;
  }
  if (r.covariance) {
    u3_fuzz_check(r.covariance->names.size() == free, "a covariance not of the free parameters accepted");
    u3_fuzz_check(r.covariance->matrix.size() == free * free, "a covariance of the wrong size accepted");
  }
  // What was accepted writes back to a text that reads back to the same.
  const u3::FitResults again = u3::parse_results(u3::results_json(r), source);
  u3_fuzz_check(u3::results_json(again) == u3::results_json(r), "the written results do not read back");
  return 0;
}
