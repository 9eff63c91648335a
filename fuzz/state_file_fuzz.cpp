// Feeds the readers of linestrength from memory. The first byte chooses:
//   0: the two state-file names of standard input (read_state_file_names);
//   1: one state file (read_state);
//   2: two state files, apart at the first line "%%", and, when both load,
//      the rest of the program (line_strength).
// Each either gives values that hold together (names within one line, dim
// components of a valid block, all finite; a finite M²) or stops with one of
// the program's messages, or raises an input error naming its source (and a
// line the input has).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "algebra/block.hpp"
#include "common/run.hpp"
#include "fuzz/fuzz_check.hpp"
#include "linestrength/linestrength.hpp"
#include "linestrength/read_state.hpp"

namespace {

struct Loaded {
  bool ok = false;
  int N = 0, l = 0, dim = 0;
  u3::ExtendedVector state;
};

Loaded load(const std::string& text, const std::string& source) {
  Loaded s;
  std::istringstream in(text);
  try {
    u3::read_state(in, source, s.N, s.l, s.dim, s.state);
  } catch (const u3::InputError& error) {
    u3_fuzz_check_message(error.what(), source, text);
    return s;
  }
  u3_fuzz_check(s.N >= 1 && u3::block_is_valid(s.N, s.l), "a header outside the blocks accepted");
  u3_fuzz_check(s.dim == u3::block_dim(s.N, s.l), "a dim other than the block's accepted");
  u3_fuzz_check(s.state.size() == static_cast<std::size_t>(s.dim), "not dim components");
  for (long double c : s.state) u3_fuzz_check(std::isfinite(c), "a non-finite component accepted");
  s.ok = true;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned mode = data[0] % 3;
  const std::string text = u3_fuzz_text(data + 1, size - 1);
  if (mode == 0) {
    std::istringstream in(text);
    try {
      const u3::StateFileNames names = u3::read_state_file_names(in, "standard input");
      u3_fuzz_check(names.first.find('\n') == std::string::npos && names.second.find('\n') == std::string::npos,
                    "a name runs over a line end");
      u3_fuzz_check(u3::state_source(names.first).find_first_of("\n\r\t") == std::string::npos,
                    "a state source with a control character");
    } catch (const u3::InputError& error) {
      u3_fuzz_check_message(error.what(), "standard input", text);
    }
    return 0;
  }
  if (mode == 1) {
    load(text, "file 'a.st'");
    return 0;
  }
  const std::size_t split = text.find("\n%%\n");
  const std::string first = text.substr(0, split);
  const std::string second = split == std::string::npos ? std::string() : text.substr(split + 4);
  const Loaded a = load(first, "file 'a.st'");
  if (!a.ok) return 0;
  const Loaded b = load(second, "file 'b.st'");
  if (!b.ok) return 0;
  try {
    const long double m2 = u3::line_strength(a.N, a.l, a.state, b.N, b.l, b.state, "files 'a.st' and 'b.st'");
    u3_fuzz_check(a.N == b.N && (a.l - b.l == 1 || b.l - a.l == 1), "M^2 despite the selection rules");
    u3_fuzz_check(std::isfinite(m2) && m2 >= 0, "M^2 not finite and non-negative");
  } catch (const u3::Stop& stop) {
    u3_fuzz_check(stop.message() == "N1 /= N2. PROGRAM ABORTED" ||
                      stop.message() == "IR SELECTION RULE VIOLATED. PROGRAM ABORTED",
                  "a stop with another message");
  } catch (const u3::InputError& error) {
    u3_fuzz_check_message(error.what(), "files 'a.st' and 'b.st'", text);
  }
  return 0;
}
