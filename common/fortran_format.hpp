// Fortran-style formatted records.
//
// A layout is a list of fields separated by commas, optionally enclosed in
// parentheses:
//   nX        n blanks
//   'text'    the text as written ("text" works too; a doubled quote is one quote)
//   A, Aw     a text item at its own length, or in w columns
//   /         a line break
//   Iw        an integer right-aligned in w columns
//   Fw.d      fixed point with d decimals, a 0 before the point when there is room
//   Ew.d Dw.d 0.ddd…E+ee (or D) with d significant digits
//   Gw.d      F(w-4).(d-k) and four blanks when 0.1 <= |x| < 10^d after rounding,
//             zero as F(w-4).(d-1) and four blanks, anything else as Ew.d
//   n(…), nF… a group or a field repeated n times
// A value that does not fit its field is written as w asterisks. When a
// record has more values than its layout has fields, a new line starts and
// the layout is used again from its beginning; when values run out, the
// record ends before the first value field that has no value left.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace u3 {

// One value of a formatted record: an integer, a real or a text.
class FortranItem {
 public:
  enum class Kind { Integer, Real, Text };
  FortranItem(int v) : kind_(Kind::Integer), integer_(v) {}
  FortranItem(long v) : kind_(Kind::Integer), integer_(v) {}
  FortranItem(long long v) : kind_(Kind::Integer), integer_(v) {}
  FortranItem(double v) : kind_(Kind::Real), real_(v) {}
  FortranItem(const char* v) : kind_(Kind::Text), text_(v) {}
  FortranItem(std::string_view v) : kind_(Kind::Text), text_(v) {}
  FortranItem(const std::string& v) : kind_(Kind::Text), text_(v) {}

  Kind kind() const { return kind_; }
  long long integer() const { return integer_; }
  double real() const { return real_; }
  std::string_view text() const { return text_; }

 private:
  Kind kind_;
  long long integer_ = 0;
  double real_ = 0.0;
  std::string_view text_;
};

// Single fields, each exactly w characters wide.
std::string format_I(long long value, int w);
std::string format_F(double value, int w, int d);
std::string format_E(double value, int w, int d, char letter = 'E');
std::string format_G(double value, int w, int d);
std::string format_A(std::string_view text, int w);

// A parsed layout, reusable for many records (parse once, write often).
class FortranLayout {
 public:
  explicit FortranLayout(std::string_view layout);
  ~FortranLayout();
  FortranLayout(FortranLayout&&) noexcept;
  FortranLayout& operator=(FortranLayout&&) noexcept;

  // The record for these items: its lines joined by '\n', no final newline.
  std::string format(std::span<const FortranItem> items) const;
  std::string format(std::initializer_list<FortranItem> items) const {
    return format(std::span<const FortranItem>(items.begin(), items.size()));
  }
  // Writes the record and ends its last line.
  void write(std::ostream& out, std::span<const FortranItem> items) const;
  void write(std::ostream& out, std::initializer_list<FortranItem> items) const {
    write(out, std::span<const FortranItem>(items.begin(), items.size()));
  }

  struct Node;

 private:
  std::unique_ptr<Node> root_;
};

// One-off conveniences that parse the layout on every call.
std::string fortran_format(std::string_view layout, std::initializer_list<FortranItem> items);
void fortran_write(std::ostream& out, std::string_view layout,
                   std::initializer_list<FortranItem> items);

}  // namespace u3
