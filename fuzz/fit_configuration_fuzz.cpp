// Feeds the named-group reader of the fit configuration from memory: it
// either returns the three groups, every value in its type's range, or
// raises an input error naming the file and a line the input has.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "common/run.hpp"
#include "fit/fit_configuration.hpp"
#include "fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = u3_fuzz_text(data, size);
  std::istringstream in(text);
  try {
    const u3::FitConfiguration c = u3::read_fit_configuration(in, "minuit_u3_fit.inp");
    u3_fuzz_check(c.n2 >= 0 && c.lmax >= 0, "a negative n2 or lmax accepted");
    u3_fuzz_check(c.dtfl.find('\n') == std::string::npos, "dtfl runs over a line end");
    u3_fuzz_check(c.dtfl.empty() || c.dtfl.back() != ' ', "dtfl keeps a trailing blank");
    u3_fuzz_check(c.has_iprint || c.iprint == 0, "iprint set without being given");
    u3_fuzz_check(text.find('&') != std::string::npos && text.find('/') != std::string::npos,
                  "groups read from a text without '&' or '/'");
  } catch (const u3::InputError& error) {
    u3_fuzz_check_message(error.what(), "file 'minuit_u3_fit.inp'", text);
  }
  return 0;
}
