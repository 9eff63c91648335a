// Invariant checks shared by the fuzz targets: a broken invariant aborts, so
// that the fuzzer keeps the input that broke it.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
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

// A refusal that also names its source ("file 'x', line 3: ...") and, when
// it gives a line number, one the input has.
inline void u3_fuzz_check_message(std::string_view message, std::string_view source, std::string_view input) {
  u3_fuzz_check_message(message);
  u3_fuzz_check(message.find(source) != std::string_view::npos, "error message does not name its source");
  const std::size_t at = message.find("line ");
  if (at != std::string_view::npos && at + 5 < message.size() && message[at + 5] >= '0' && message[at + 5] <= '9') {
    long line = std::strtol(std::string(message.substr(at + 5, 12)).c_str(), nullptr, 10);
    std::size_t lines = 1;
    for (char c : input) lines += c == '\n';
    u3_fuzz_check(line >= 1 && static_cast<std::size_t>(line) <= lines, "error message names a line the input lacks");
  }
}

inline bool u3_fuzz_finite(long double x) { return std::isfinite(x); }

// The bytes of a fuzz input as a text.
inline std::string u3_fuzz_text(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A stream sent elsewhere for the life of the object: by default thrown
// away (the readers print traces and the programs their results, which the
// targets check apart), or into a buffer the target reads.
class U3FuzzRedirect {
 public:
  explicit U3FuzzRedirect(std::ostream& stream, std::streambuf* to = nullptr)
      : stream_(stream), saved_(stream.rdbuf(to != nullptr ? to : &sink_)) {}
  ~U3FuzzRedirect() { stream_.rdbuf(saved_); }
  U3FuzzRedirect(const U3FuzzRedirect&) = delete;
  U3FuzzRedirect& operator=(const U3FuzzRedirect&) = delete;

 private:
  struct Sink : std::streambuf {
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  } sink_;
  std::ostream& stream_;
  std::streambuf* saved_;
};
