// Conversion of one number written as text, shared by every reader of the
// system: the free-form reader, the fit configuration and the command stream.
//
// Accepted forms: integers are an optional sign and decimal digits; reals
// are an optional sign, digits with or without a decimal point, and an
// optional exponent introduced by E or D (either case). NaN, infinities, a
// value beyond the range of its type and anything else are refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace u3 {

enum class NumberProblem { None, Malformed, OutOfRange };

struct ParsedInt {
  int value = 0;
  NumberProblem problem = NumberProblem::None;
};
template <class Real>
struct ParsedReal {
  Real value = 0;
  NumberProblem problem = NumberProblem::None;
};

ParsedInt parse_int32(std::string_view text);
ParsedReal<double> parse_double(std::string_view text);
ParsedReal<long double> parse_long_double(std::string_view text);

// A short phrase for messages: "not an integer", "out of the 32-bit range"…
std::string describe(NumberProblem problem, bool integer);

}  // namespace u3
