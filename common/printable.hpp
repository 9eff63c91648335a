// Text of an input as a one-line message may show it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace u3 {

// How much of a long value, token or name a message quotes.
inline constexpr std::size_t kQuotedLength = 40;

// printable — text as it may stand in a one-line report: each byte outside
// printable ASCII (control characters, DEL, bytes beyond ASCII, which a
// binary file would otherwise send to the terminal raw) as '?'. With
// `most`, only the first `most` bytes, and "..." after them when the text
// is longer. Prints nothing.
std::string printable(std::string_view text, std::size_t most = std::string_view::npos);

}  // namespace u3
