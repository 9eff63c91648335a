// Free-form (list-directed) input and output.
//
// Reading: each read starts on a new line; its values are separated by
// blanks, commas or line ends and may run over several lines; whatever
// follows the read's last value on its line is skipped. Reals may be written
// with or without a decimal point and exponent (E or D); integers must be
// integers; texts are quoted with ' or " (a doubled quote stands for one),
// or end at the first blank, comma, slash or line end. A slash ends the read
// early and leaves its remaining values unset. A line holds at most
// kMaxLineLength characters: a longer one, and an input that cannot be read,
// is an input error naming the source and the line (read_line).
//
// Writing: the items of one write go on one new line, separated by one
// blank; texts as written, integers in decimal, logicals as T or F, reals as
// the shortest text that reads back to the same value, always with a point
// or an exponent.
#pragma once

#include <charconv>
#include <cstddef>
#include <initializer_list>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "common/files.hpp"

namespace u3 {

// ---------------------------------------------------------------------------
// Reading

class FreeFormReader {
 public:
  // One value of a read: where it goes and what messages call it.
  struct Item {
    Item(std::string_view name, int& target) : name(name), target(&target) {}
    Item(std::string_view name, double& target) : name(name), target(&target) {}
    Item(std::string_view name, long double& target) : name(name), target(&target) {}
    Item(std::string_view name, std::string& target) : name(name), target(&target) {}

    std::string_view name;
    std::variant<int*, double*, long double*, std::string*> target;
  };

  // source names the input in messages ("standard input", "file 'x.dat'");
  // a line longer than max_line_length is an input error.
  FreeFormReader(std::istream& in, std::string source, std::size_t max_line_length = kMaxLineLength);

  // One read in which every item is required: a slash, an empty field or the
  // end of the input before the last item is an input error naming the
  // source, the line and the item.
  void read(std::initializer_list<Item> items);

  // One read that a slash may end early; returns how many items were set.
  // The end of the input before a slash is still an input error.
  std::size_t read_until_slash(std::initializer_list<Item> items);

  // expect_end — refuses a value after the last read: the rest of the last
  // read's line and every later line must hold nothing but blanks and
  // commas, up to a slash or the end of the input. `last` names the last
  // item for the message. Throws InputError "source, line L: a value after
  // last ('text')".
  void expect_end(std::string_view last);

  // Line number of the last line read (1 for the first line).
  int line_number() const { return line_number_; }
  const std::string& source() const { return source_; }

 private:
  enum class TokenKind { Value, Null, Slash, End };
  struct Token {
    TokenKind kind;
    std::string text;
    bool quoted = false;
  };

  std::size_t do_read(std::initializer_list<Item> items, bool all_required);
  Token next_token(const Item& item);
  bool next_line();
  void store(const Item& item, const Token& token);
  [[noreturn]] void fail(const Item& item, const std::string& what) const;

  std::istream& in_;
  std::string source_;
  std::size_t max_line_length_;
  std::string line_;
  std::size_t pos_ = 0;
  bool have_line_ = false;
  bool after_slash_ = false;  // the last read ended at a slash
  // The last value's separator reached the line end without a comma.
  bool separator_open_ = false;
  int line_number_ = 0;
};

// ---------------------------------------------------------------------------
// Writing

// The shortest text that reads back to the same value, with a point or an
// exponent so that it reads as a real: 1.0, 0.1, -2.5e-07, 1e+300, inf, nan.
std::string free_real(double value);
std::string free_real(long double value);

// The same text appended to line, without a temporary string (the writers
// of long listings call it millions of times).
void append_real(std::string& line, double value);
void append_real(std::string& line, long double value);

// The most characters that text of a double has: a sign, 17 digits, a point,
// an exponent of five characters, with room to spare.
inline constexpr std::size_t kRealTextMax = 32;

// The same text for a double written at `at`, which has room for
// kRealTextMax characters; returns the end of what was written. For the
// writers of the longest listings, which fill a character block directly.
char* put_real(char* at, double value);

namespace detail {
inline void put_item(std::string& line, std::string_view text) { line += text; }
inline void put_item(std::string& line, const char* text) { line += text; }
inline void put_item(std::string& line, const std::string& text) { line += text; }
inline void put_item(std::string& line, bool value) { line += value ? 'T' : 'F'; }
inline void put_item(std::string& line, double value) { append_real(line, value); }
inline void put_item(std::string& line, long double value) { append_real(line, value); }
template <class Int>
  requires(std::is_integral_v<Int> && !std::is_same_v<Int, bool> && !std::is_same_v<Int, char>)
inline void put_item(std::string& line, Int value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  line.append(buf, end);
}
}  // namespace detail

// Appends the items as one free-form line, line end included, to text: the
// line write_free writes. For listings of very many lines, which a program
// gathers in a large block and writes at once.
template <class... Items>
void append_free(std::string& text, const Items&... items) {
  bool first = true;
  ((text += first ? "" : " ", first = false, detail::put_item(text, items)), ...);
  text.push_back('\n');
}

// Writes the items as one free-form line (an empty line when there are none).
template <class... Items>
void write_free(std::ostream& out, const Items&... items) {
  std::string line;
  append_free(line, items...);
  out << line;
}

}  // namespace u3
