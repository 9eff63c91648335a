// Feeds the free-form reader from memory: every read either sets its values
// or raises an input error with a one-line, printable message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "common/freeform.hpp"
#include "common/run.hpp"
#include "fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the shape of the reads, the rest is the input.
  const unsigned shape = data[0];
  std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  u3::FreeFormReader reader(in, "fuzz input");
  try {
    for (int round = 0; round < 8; ++round) {
      int i = 0;
      double d = 0;
      long double e = 0;
      std::string t;
      switch ((shape >> (round % 4)) & 3u) {
        case 0:
          reader.read({{"i", i}, {"d", d}});
          break;
        case 1: {
          std::size_t n = reader.read_until_slash({{"t", t, 64}, {"e", e}, {"i", i}});
          u3_fuzz_check(n <= 3, "more values set than asked for");
          u3_fuzz_check(t.size() <= 64, "text longer than its limit");
          break;
        }
        case 2:
          reader.read({{"e", e}});
          u3_fuzz_check(e == e && e - e == 0, "non-finite extended value accepted");
          break;
        default:
          reader.read({{"d", d}, {"t", t}});
          u3_fuzz_check(d == d && d - d == 0, "non-finite value accepted");
          break;
      }
    }
  } catch (const u3::InputError& error) {
    u3_fuzz_check_message(error.what());
  }
  return 0;
}
