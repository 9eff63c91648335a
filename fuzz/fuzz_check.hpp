// Invariant checks shared by the fuzz targets: a broken invariant aborts, so
// that the fuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

inline void u3_fuzz_check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// A refusal is one line of printable text that names something.
inline void u3_fuzz_check_message(std::string_view message) {
  u3_fuzz_check(!message.empty(), "empty error message");
  for (char c : message) u3_fuzz_check(c >= 32 && c < 127, "unprintable or multi-line error message");
}
