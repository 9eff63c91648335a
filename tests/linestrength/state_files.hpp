// Small state files for the line-strength tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "algebra/block.hpp"
#include "common/freeform.hpp"
#include "linestrength/extended.hpp"

namespace u3::test {

// The text of a state file of the block (N, l): the header on one line, then
// one component per line, each written so that it reads back to its bits.
inline std::string state_text(int N, int l, const std::vector<long double>& components) {
  std::string text = std::to_string(N) + " " + std::to_string(l) + " " + std::to_string(block_dim(N, l)) + "\n";
  for (long double c : components) text += free_real(c) + "\n";
  return text;
}

inline ExtendedVector extended(const std::vector<long double>& values) {
  return ExtendedVector(values.begin(), values.end());
}

// True when a and b have the same bits (the 80 significant bits of the
// extended format; the padding bytes of long double are not compared).
inline bool same_bits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

}  // namespace u3::test
