// Feeds the reader of a command stream's parameter definitions of u3start
// (read_definitions) from memory: either fourteen definitions whose names
// are printable or an input error naming the stream.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "common/run.hpp"
#include "fuzz/fuzz_check.hpp"
#include "start/fit_problem.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = u3_fuzz_text(data, size);
  const std::string source = "file 'commands.txt'";
  std::istringstream in(text);
  try {
    const u3::start::Definitions d = u3::start::read_definitions(in, source);
    for (const u3::start::CoefficientDefinition& c : d) {
      u3_fuzz_check(!c.name.empty() || c.defined, "an undefined coefficient without its name");
      for (char ch : c.name) u3_fuzz_check(static_cast<unsigned char>(ch) >= 32 && ch != 127, "an unprintable name");
      u3_fuzz_check(!c.limited || (c.free() && c.lower < c.upper), "limits that hold no interval");
    }
  } catch (const u3::InputError& error) {
    u3_fuzz_check_message(error.what(), source, text);
  }
  return 0;
}
