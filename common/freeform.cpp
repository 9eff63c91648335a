#include "common/freeform.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "common/numbers.hpp"
#include "common/printable.hpp"
#include "common/run.hpp"

namespace u3 {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The shortest text of value at `at` (room for room characters), with ".0"
// when it would read as an integer: a text without a point, an exponent,
// "inf" or "nan" is a sign and digits.
template <class Real>
char* put_shortest(char* at, std::size_t room, Real value) {
  char* end = std::to_chars(at, at + room - 2, value).ptr;
  const char* c = at + (*at == '-');
  while (c != end && *c >= '0' && *c <= '9') ++c;
  if (c == end) {
    *end++ = '.';
    *end++ = '0';
  }
  return end;
}

// "00" "01" … "99": digits are written two at a time.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

constexpr auto kPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();

// The eight digits of v < 10^8, leading zeros included, at `out`: four
// pairs from 32-bit arithmetic, each independent of the others.
void put_eight_digits(std::uint32_t v, char* out) {
  const std::uint32_t high = v / 10000, low = v % 10000;
  std::memcpy(out, &kDigitPairs[2 * (high / 100)], 2);
  std::memcpy(out + 2, &kDigitPairs[2 * (high % 100)], 2);
  std::memcpy(out + 4, &kDigitPairs[2 * (low / 100)], 2);
  std::memcpy(out + 6, &kDigitPairs[2 * (low % 100)], 2);
}

// The decimal digits of n > 0 at `out`; returns how many.
int put_digits(std::uint64_t n, char* out) {
  constexpr std::uint64_t kEightDigits = 100000000;
  char digits[24];
  put_eight_digits(static_cast<std::uint32_t>(n / kEightDigits / kEightDigits), digits);
  put_eight_digits(static_cast<std::uint32_t>(n / kEightDigits % kEightDigits), digits + 8);
  put_eight_digits(static_cast<std::uint32_t>(n % kEightDigits), digits + 16);
  // How many digits n has, from how many bits: log10(2) ≈ 1233/4096.
  const int guess = std::bit_width(n) * 1233 >> 12;
  const int count = guess + 1 - (n < kPowersOfTen[guess]);
  std::memcpy(out, digits + 24 - count, static_cast<std::size_t>(count));
  return count;
}

// The text put_shortest gives a finite, nonzero double, byte for byte, in
// some two thirds of its time: the long listings (nine million numbers from
// u3states) spend much of their time here. The digits are the shortest that read back
// as the value, the nearest of them, ties to even (Dragonbox, from the fmt
// library); laid out as std::to_chars lays them out: fixed or scientific,
// whichever is shorter, fixed on a tie. Returns nothing for the one text
// that is not the digits so laid out, an integer of 2^53 or more written in
// full, whose exact digits to_chars prints.
char* put_finite_double(char* at, double value) {
  const auto decimal = fmt::detail::dragonbox::to_decimal(value);  // |value| = significand·10^exponent
  char digits[20];
  const int n = put_digits(decimal.significand, digits);
  const int e = decimal.exponent, x = e + n - 1;  // x: the exponent of the scientific form
  const int fixed_length = e >= 0 ? n + e : x >= 0 ? n + 1 : n + 1 - x;
  const int scientific_length = n + (n > 1) + (x <= -100 || x >= 100 ? 5 : 4);
  if (fixed_length <= scientific_length && e >= 0 && std::fabs(value) >= 0x1p53) return nullptr;
  if (std::signbit(value)) *at++ = '-';
  if (fixed_length <= scientific_length) {
    if (e >= 0) {
      at = std::copy_n(digits, n, at);
      at = std::fill_n(at, e, '0');
      return std::copy_n(".0", 2, at);  // it would read as an integer
    }
    if (x >= 0) {
      at = std::copy_n(digits, x + 1, at);
      *at++ = '.';
      return std::copy_n(digits + x + 1, n - x - 1, at);
    }
    at = std::copy_n("0.", 2, at);
    at = std::fill_n(at, -x - 1, '0');
    return std::copy_n(digits, n, at);
  }
  *at++ = digits[0];
  if (n > 1) {
    *at++ = '.';
    at = std::copy_n(digits + 1, n - 1, at);
  }
  *at++ = 'e';
  *at++ = x < 0 ? '-' : '+';
  const int magnitude = x < 0 ? -x : x;
  if (magnitude >= 100) *at++ = static_cast<char>('0' + magnitude / 100);
  return std::copy_n(&kDigitPairs[2 * (magnitude % 100)], 2, at);
}

}  // namespace

char* put_real(char* at, double value) {
  // Zero is the commonest number of the long listings (eigenvector
  // components beyond a state's support).
  if (value == 0) {
    if (std::signbit(value)) *at++ = '-';
    return std::copy_n("0.0", 3, at);
  }
  if (std::isfinite(value))
    if (char* end = put_finite_double(at, value)) return end;
  return put_shortest(at, kRealTextMax, value);
}

void append_real(std::string& line, double value) {
  char buf[kRealTextMax];
  line.append(buf, put_real(buf, value));
}

void append_real(std::string& line, long double value) {
  char buf[64];
  line.append(buf, put_shortest(buf, sizeof buf, value));
}

std::string free_real(double value) {
  std::string text;
  append_real(text, value);
  return text;
}
std::string free_real(long double value) {
  std::string text;
  append_real(text, value);
  return text;
}

FreeFormReader::FreeFormReader(std::istream& in, std::string source, std::size_t max_line_length)
    : in_(in), source_(std::move(source)), max_line_length_(max_line_length) {}

void FreeFormReader::read(std::initializer_list<Item> items) { do_read(items, true); }

std::size_t FreeFormReader::read_until_slash(std::initializer_list<Item> items) {
  return do_read(items, false);
}

bool FreeFormReader::next_line() {
  if (!read_line(in_, line_, source_, line_number_ + 1, max_line_length_)) {
    have_line_ = false;
    return false;
  }
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  ++line_number_;
  pos_ = 0;
  have_line_ = true;
  return true;
}

void FreeFormReader::fail(const Item& item, const std::string& what) const {
  std::string where = line_number_ > 0 ? source_ + ", line " + std::to_string(line_number_) : source_;
  throw InputError(where + ": " + std::string(item.name) + ": " + what);
}

FreeFormReader::Token FreeFormReader::next_token(const Item& item) {
  for (;;) {
    if (!have_line_ && !next_line()) return {TokenKind::End, {}};
    while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
    if (pos_ >= line_.size()) {
      have_line_ = false;  // a line end separates values
      continue;
    }
    char c = line_[pos_];
    if (c == ',') {
      ++pos_;
      // A line end after a value acts as a blank: this comma completes the
      // separator it began, as a comma after blanks on the same line does.
      if (separator_open_) {
        separator_open_ = false;
        continue;
      }
      return {TokenKind::Null, {}};
    }
    separator_open_ = false;
    if (c == '/') return {TokenKind::Slash, {}};
    Token token{TokenKind::Value, {}};
    if (c == '\'' || c == '"') {
      token.quoted = true;
      ++pos_;
      for (;;) {
        if (pos_ >= line_.size()) fail(item, "text without its closing quote " + std::string(1, c));
        char t = line_[pos_++];
        if (t == c) {
          if (pos_ < line_.size() && line_[pos_] == c) {
            token.text.push_back(c);
            ++pos_;
            continue;
          }
          break;
        }
        token.text.push_back(t);
      }
    } else {
      while (pos_ < line_.size() && !is_blank(line_[pos_]) && line_[pos_] != ',' && line_[pos_] != '/')
        token.text.push_back(line_[pos_++]);
    }
    // The separator after a value: blanks and at most one comma. When the
    // line ends first, a comma may still follow on a later line.
    while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
    if (pos_ < line_.size() && line_[pos_] == ',') ++pos_;
    else separator_open_ = pos_ >= line_.size();
    return token;
  }
}

void FreeFormReader::store(const Item& item, const Token& token) {
  // The quoted token is built only for a message, never on the common path.
  auto shown = [&] { return "'" + printable(token.text, kQuotedLength) + "'"; };
  if (auto* p = std::get_if<std::string*>(&item.target)) {
    **p = token.text;
    return;
  }
  if (token.quoted) fail(item, "a number is expected, not the text " + shown());
  if (auto* p = std::get_if<int*>(&item.target)) {
    ParsedInt r = parse_int32(token.text);
    if (r.problem != NumberProblem::None) fail(item, shown() + " is " + describe(r.problem, true));
    **p = r.value;
  } else if (auto* p = std::get_if<double*>(&item.target)) {
    ParsedReal<double> r = parse_double(token.text);
    if (r.problem != NumberProblem::None) fail(item, shown() + " is " + describe(r.problem, false));
    **p = r.value;
  } else if (auto* p = std::get_if<long double*>(&item.target)) {
    ParsedReal<long double> r = parse_long_double(token.text);
    if (r.problem != NumberProblem::None) fail(item, shown() + " is " + describe(r.problem, false));
    **p = r.value;
  }
}

std::size_t FreeFormReader::do_read(std::initializer_list<Item> items, bool all_required) {
  // Each read starts on a new line, and a comma that opens it leaves its
  // first value empty.
  have_line_ = false;
  separator_open_ = false;
  std::size_t set = 0;
  for (const Item& item : items) {
    Token token = next_token(item);
    switch (token.kind) {
      case TokenKind::End:
        throw InputError(source_ + ": the input ends before " + std::string(item.name) +
                         (line_number_ > 0 ? " (after line " + std::to_string(line_number_) + ")" : " (it is empty)"));
      case TokenKind::Null:
        fail(item, "no value given (empty field between commas)");
      case TokenKind::Slash:
        if (all_required) fail(item, "no value given (a slash ended the read)");
        have_line_ = false;
        after_slash_ = true;
        return set;
      case TokenKind::Value:
        store(item, token);
        ++set;
        break;
    }
  }
  // Whatever follows the last value on its line is skipped.
  have_line_ = false;
  after_slash_ = false;
  return set;
}

void FreeFormReader::expect_end(std::string_view last) {
  if (after_slash_) return;
  // The rest of the last read's line first (pos_ stays where the read
  // stopped), then every later line.
  for (bool rest = line_number_ > 0;; rest = false) {
    if (!rest && !next_line()) return;
    for (; pos_ < line_.size(); ++pos_) {
      const char c = line_[pos_];
      if (c == '/') return;
      if (is_blank(c) || c == ',') continue;
      std::size_t end = pos_;
      while (end < line_.size() && !is_blank(line_[end]) && line_[end] != ',' && line_[end] != '/') ++end;
      throw InputError(source_ + ", line " + std::to_string(line_number_) + ": a value after " + std::string(last) +
                       " ('" + printable(std::string_view(line_).substr(pos_, end - pos_), kQuotedLength) + "')");
    }
  }
}

}  // namespace u3
