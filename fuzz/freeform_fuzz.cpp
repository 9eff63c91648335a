// Feeds the free-form reader from memory: every read either sets its values
// or raises an input error with a one-line, printable message that names the
// source and a line the input has. The first byte chooses the shape of the
// reads and the bound of a line, far below the programs' own so that inputs
// of a few kilobytes meet it; the rest is the input (long lines, NUL bytes,
// no final line end). No line beyond the bound is read, and a refusal for
// length names a line that is beyond it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/freeform.hpp"
#include "common/run.hpp"
#include "fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned shape = data[0];
  const std::string text = u3_fuzz_text(data + 1, size - 1);
  std::istringstream in(text);
  const std::size_t bound = std::size_t{8} << (shape >> 5);
  u3::FreeFormReader reader(in, "fuzz input", bound);
  // The length of each line of the text.
  std::vector<std::size_t> lengths{0};
  for (char c : text) {
    if (c == '\n') lengths.push_back(0);
    else ++lengths.back();
  }
  auto within_bound = [&](int lines) {
    for (int k = 0; k < lines && k < static_cast<int>(lengths.size()); ++k)
      if (lengths[static_cast<std::size_t>(k)] > bound) return false;
    return true;
  };
  int last_line = 0;
  try {
    for (int round = 0; round < 8; ++round) {
      int i = 0;
      double d = 0;
      long double e = 0;
      std::string t;
      switch ((shape >> (round % 4)) & 3u) {
        case 0:
          reader.read({{"i", i}, {"d", d}});
          u3_fuzz_check(std::isfinite(d), "non-finite value accepted");
          break;
        case 1: {
          std::size_t n = reader.read_until_slash({{"t", t}, {"e", e}, {"i", i}});
          u3_fuzz_check(n <= 3, "more values set than asked for");
          u3_fuzz_check(t.size() <= bound, "text longer than a line");
          u3_fuzz_check(u3_fuzz_finite(e), "non-finite extended value accepted");
          break;
        }
        case 2:
          reader.read({{"e", e}});
          u3_fuzz_check(u3_fuzz_finite(e), "non-finite extended value accepted");
          break;
        default:
          reader.read({{"d", d}, {"t", t}});
          u3_fuzz_check(std::isfinite(d), "non-finite value accepted");
          u3_fuzz_check(t.find('\n') == std::string::npos, "a text runs over a line end");
          break;
      }
      // Each read starts on a new line: the line count only grows.
      u3_fuzz_check(reader.line_number() > last_line, "a read did not start on a new line");
      last_line = reader.line_number();
      u3_fuzz_check(within_bound(last_line), "a line beyond the bound read");
    }
  } catch (const u3::InputError& error) {
    u3_fuzz_check_message(error.what(), "fuzz input", text);
    // The refusal's own words come right after "fuzz input, line N: "; the
    // same words further on are the input's, echoed.
    const std::string message = error.what();
    const std::size_t words = message.find(": ");
    if (words != std::string::npos && message.compare(words + 2, 23, "the line is longer than") == 0)
      u3_fuzz_check(!within_bound(reader.line_number() + 1), "a line within the bound refused for its length");
  }
  return 0;
}
