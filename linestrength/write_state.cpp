/*
 * Builds the text of a state file for one block (N, l) and, for checks, the extended-precision
 * components read_state would get back from that text.
 */
#include "linestrength/write_state.hpp"

#include <stdexcept>

#include "algebra/block.hpp"
#include "common/freeform.hpp"
#include "common/numbers.hpp"

namespace u3 {

std::string state_file_text(int N, int l, std::span<const double> components) {
  const int dim = block_dim(N, l);
  if (N < 1 || !block_is_valid(N, l) || components.size() != static_cast<std::size_t>(dim))
    throw std::invalid_argument("state_file_text: the components are not a state of the block (N, l)");
  std::string text;
  // Room for about 24 characters per component plus the header, so appending rarely reallocates.
  text.reserve(static_cast<std::size_t>(dim) * 24 + 32);
  append_free(text, N, l, dim);
  for (double c : components) append_free(text, c);
  return text;
}

ExtendedVector stored_components(std::span<const double> components) {
  ExtendedVector out = reserve_extended(static_cast<std::int64_t>(components.size()));
  // The double goes through its written text and is parsed as long double, not widened directly,
  // so the result matches reading the file.
  for (double c : components) out.push_back(parse_long_double(free_real(c)).value);
  return out;
}

}  // namespace u3
