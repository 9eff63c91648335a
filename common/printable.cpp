/*
 * Copies up to `most` bytes and masks each byte outside 32–126, so "ab\tc" with a `most` of 3
 * gives "ab?...".
 */
#include "common/printable.hpp"

namespace u3 {

std::string printable(std::string_view text, std::size_t most) {
  std::string out;
  for (char c : text.substr(0, most)) out.push_back(c >= 32 && c < 127 ? c : '?');
  if (text.size() > most) out += "...";
  return out;
}

}  // namespace u3
