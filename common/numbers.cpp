/*
 * Turns one number written as text into an int, double or long double, with a NumberProblem saying
 * why a text was refused. Integers are checked for a sign and digits and then converted by
 * std::from_chars. Reals are checked against the Fortran syntax by normalise_real and then
 * converted by strtod or strtold. describe turns a NumberProblem into a phrase for messages.
 */
#include "common/numbers.hpp"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace u3 {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Checks the Fortran real syntax and returns the text with a D exponent
// letter turned into E, ready for the C library; empty when malformed.
std::string normalise_real(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t mantissa_digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++mantissa_digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++mantissa_digits;
  }
  // A text with no mantissa digits, such as "+", "." or "E5", is malformed.
  if (mantissa_digits == 0) return {};
  // The sign and mantissa are kept as written, and only the exponent letter is rewritten, so
  // "1.5d-3" becomes "1.5E-3" for the C library.
  std::string out(t.substr(0, i));
  if (i < t.size()) {
    char e = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i])));
    if (e != 'E' && e != 'D') return {};
    ++i;
    out.push_back('E');
    std::size_t start = i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) out.push_back(t[i++]);
    std::size_t exp_digits = 0;
    while (i < t.size() && is_digit(t[i])) out.push_back(t[i++]), ++exp_digits;
    // An exponent letter with no digits ("2E") or anything after the exponent ("2E3x") is
    // malformed.
    if (exp_digits == 0 || i != t.size()) return {};
    (void)start;
  }
  return out;
}

template <class Real>
ParsedReal<Real> parse_real(std::string_view text) {
  ParsedReal<Real> r;
  std::string s = normalise_real(text);
  if (s.empty()) {
    r.problem = NumberProblem::Malformed;
    return r;
  }
  // errno is cleared so that an ERANGE left by an earlier call is not taken for this one's.
  errno = 0;
  char* end = nullptr;
  Real v;
  if constexpr (std::is_same_v<Real, long double>)
    v = std::strtold(s.c_str(), &end);
  else
    v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) {
    r.problem = NumberProblem::Malformed;
    return r;
  }
  // Underflow to a subnormal or to zero is accepted; overflow is not.
  if (!std::isfinite(v) || (errno == ERANGE && std::fabs(v) > 1)) {
    // Underflow and overflow both set ERANGE; only overflow leaves a magnitude above 1.
    r.problem = NumberProblem::OutOfRange;
    return r;
  }
  r.value = v;
  return r;
}

}  // namespace

ParsedInt parse_int32(std::string_view text) {
  ParsedInt r;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i == text.size()) {
    r.problem = NumberProblem::Malformed;
    return r;
  }
  for (std::size_t k = i; k < text.size(); ++k)
    if (!is_digit(text[k])) {
      r.problem = NumberProblem::Malformed;
      return r;
    }
  // from_chars refuses a leading '+', so it is skipped here; a '-' is left for from_chars to read.
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), r.value);
  // For example, "2147483648" is all digits but exceeds INT_MAX, so it is out of range.
  if (ec == std::errc::result_out_of_range) r.problem = NumberProblem::OutOfRange;
  else if (ec != std::errc() || ptr != text.data() + text.size()) r.problem = NumberProblem::Malformed;
  return r;
}

ParsedReal<double> parse_double(std::string_view text) { return parse_real<double>(text); }
ParsedReal<long double> parse_long_double(std::string_view text) { return parse_real<long double>(text); }

std::string describe(NumberProblem problem, bool integer) {
  switch (problem) {
    case NumberProblem::None: return "valid";
    case NumberProblem::Malformed: return integer ? "not an integer" : "not a finite real number";
    case NumberProblem::OutOfRange:
      return integer ? "outside the 32-bit integer range" : "outside the range of its type";
  }
  return "invalid";
}

}  // namespace u3
