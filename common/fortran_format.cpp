/*
 * Writes values as Fortran edit descriptors do. format_I, format_A, format_F, format_E and
 * format_G each produce one right-aligned field, filled with '*' when a number does not fit.
 * LayoutParser turns a layout string into a tree of Nodes (groups with repeat counts, blanks,
 * quoted text, slashes and value fields), and Renderer walks that tree, taking one FortranItem per
 * value field in order. FortranLayout::format starts the layout over on a new line while items
 * remain, and ends the record at the first value field with no item left. Faults of the layout or
 * of an item's kind throw std::logic_error.
 */
#include "common/fortran_format.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace u3 {

namespace {

// A negative width gives an empty field.
std::string stars(int w) { return std::string(static_cast<std::size_t>(std::max(w, 0)), '*'); }

std::string right_align(const std::string& text, int w) {
  // Text too wide for the field gives w stars, as Fortran fills an overflowing field.
  if (static_cast<int>(text.size()) > w) return stars(w);
  return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + text;
}

// NaN and infinities are written as words where they fit.
bool nonfinite_field(double value, int w, std::string& out) {
  if (std::isfinite(value)) return false;
  std::string word;
  if (std::isnan(value)) {
    word = "NaN";
  } else {
    const char* sign = value < 0 ? "-" : "";
    word = std::string(sign) + "Infinity";
    // In a field narrower than the full word the short form is tried: w 5 gives " -Inf", while w 3
    // still gives "***".
    if (static_cast<int>(word.size()) > w) word = std::string(sign) + "Inf";
  }
  out = right_align(word, w);
  return true;
}

}  // namespace

std::string format_I(long long value, int w) {
  return right_align(std::to_string(value), w);
}

std::string format_A(std::string_view text, int w) {
  // Unlike numbers, text wider than w is cut to its first w characters instead of starred.
  if (static_cast<int>(text.size()) >= w) return std::string(text.substr(0, static_cast<std::size_t>(w)));
  return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + std::string(text);
}

std::string format_F(double value, int w, int d) {
  std::string out;
  if (nonfinite_field(value, w, out)) return out;
  // snprintf rounds the exact binary value correctly, as Fortran output does.
  int len = std::snprintf(nullptr, 0, "%.*f", d, value);
  std::string text(static_cast<std::size_t>(len), '\0');
  std::snprintf(text.data(), text.size() + 1, "%.*f", d, value);
  if (d == 0) text.push_back('.');  // Fortran always writes the point
  // A value that rounds to zero keeps its sign, as Fortran compilers print it.
  if (static_cast<int>(text.size()) > w) {
    // Drop the optional leading zero before the point when that makes it fit.
    std::size_t zero = text[0] == '-' ? 1 : 0;
    // For example, format_F(0.5, 3, 2) gives "0.50", which is 4 wide, and becomes ".50"; -0.5 in
    // width 4 becomes "-.50".
    if (text.size() > zero + 1 && text[zero] == '0' && text[zero + 1] == '.') text.erase(zero, 1);
  }
  return right_align(text, w);
}

std::string format_E(double value, int w, int d, char letter) {
  std::string out;
  if (nonfinite_field(value, w, out)) return out;
  // With no significant digit to write, the field is starred.
  if (d < 1) return stars(w);
  std::string digits;
  int exponent = 0;
  bool negative = std::signbit(value);
  if (value == 0.0) {
    digits.assign(static_cast<std::size_t>(d), '0');
  } else {
    // d significant digits, correctly rounded: d.ddd…e±x becomes 0.dddd…E±(x+1).
    char buf[64];
    // For example, 1234.5 with d 3 gives "1.23e+03", hence the digits "123" and exponent 4,
    // written "0.123E+04".
    int len = std::snprintf(buf, sizeof buf, "%.*e", d - 1, std::fabs(value));
    std::string_view s(buf, static_cast<std::size_t>(len));
    std::size_t e = s.find('e');
    for (std::size_t i = 0; i < e; ++i)
      if (std::isdigit(static_cast<unsigned char>(s[i]))) digits.push_back(s[i]);
    // A leading '+' is stepped over, since from_chars does not take one.
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
    exponent += 1;
  }
  std::string exp_text;
  int magnitude = std::abs(exponent);
  char sign = exponent < 0 ? '-' : '+';
  if (magnitude <= 99) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%c%c%02d", letter, sign, magnitude);
    exp_text = buf;
  } else if (magnitude <= 999) {
    // Three exponent digits leave no room for the letter.
    char buf[8];
    // For example, exponent 100 is written "+100", so 1e99 with d 3 becomes "0.100+100".
    std::snprintf(buf, sizeof buf, "%c%03d", sign, magnitude);
    exp_text = buf;
  } else {
    return stars(w);
  }
  std::string text = std::string(negative ? "-" : "") + "0." + digits + exp_text;
  // When the field is one too narrow, "-0.123E+04" in width 9 becomes "-.123E+04".
  if (static_cast<int>(text.size()) > w) text.erase(negative ? 1 : 0, 1);  // the optional leading 0
  return right_align(text, w);
}

std::string format_G(double value, int w, int d) {
  std::string out;
  if (nonfinite_field(value, w, out)) return out;
  if (d < 1) return stars(w);
  // The F form takes w − 4 and puts four blanks where an exponent would stand.
  const std::string trailing(4, ' ');
  // Zero takes d − 1 decimals: G10.3 gives format_F(0, 6, 2) = "  0.00" and four blanks.
  if (value == 0.0) return format_F(value, w - 4, d - 1) + trailing;
  // The magnitude after rounding to d significant digits decides the form.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", d - 1, std::fabs(value));
  // Rounded to d significant digits first, so that 9.996 with d 3 reads as 10.0, which gets k = 2
  // and one decimal, "10.0".
  double rounded = std::strtod(buf, nullptr);
  // Outside [0.1, 10^d), for example 0.05 or 1234 with d 3, the E form is used.
  if (rounded >= 0.1 && rounded < std::pow(10.0, d)) {
    int k = 0;  // 10^(k-1) <= rounded < 10^k
    double bound = 1.0;
    while (rounded >= bound) {
      bound *= 10.0;
      ++k;
    }
    // A value in [0.1, 1) has k = 0 and keeps d decimals: 0.5 with d 3 gives "0.500".
    return format_F(value, w - 4, d - k) + trailing;
  }
  return format_E(value, w, d, 'E');
}

// ---------------------------------------------------------------------------
// Layout parsing

struct FortranLayout::Node {
  enum class Type { Group, Blanks, Text, Slash, A, I, F, E, D, G };
  Type type = Type::Group;
  // Repeats a group or a value field; an X descriptor folds its count into w and keeps 1.
  int repeat = 1;
  int w = 0;
  int d = 0;
  // Set only for A; an A without a width writes its text whole.
  bool has_width = false;
  std::string text;
  std::vector<Node> children;

  bool is_value() const {
    return type == Type::A || type == Type::I || type == Type::F || type == Type::E ||
           type == Type::D || type == Type::G;
  }
};

namespace {

using Node = FortranLayout::Node;

class LayoutParser {
 public:
  explicit LayoutParser(std::string_view s) : s_(s) {}

  Node parse() {
    Node root;
    skip_blanks();
    // An enclosing pair of parentheses is optional.
    if (pos_ < s_.size() && s_[pos_] == '(') {
      std::size_t save = pos_;
      ++pos_;
      Node inner = parse_list(')');
      skip_blanks();
      if (pos_ == s_.size()) return inner;
      pos_ = save;
    }
    root = parse_list('\0');
    return root;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::logic_error("bad format layout \"" + std::string(s_) + "\": " + what);
  }
  void skip_blanks() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }
  int number() {
    int v = 0;
    bool any = false;
    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
      v = v * 10 + (s_[pos_++] - '0');
      any = true;
    }
    if (!any) fail("number expected");
    return v;
  }

  Node parse_list(char close) {
    Node group;
    for (;;) {
      skip_blanks();
      if (pos_ >= s_.size()) {
        if (close != '\0') fail("unclosed group");
        return group;
      }
      char c = s_[pos_];
      if (c == close) {
        ++pos_;
        return group;
      }
      if (c == ',') {
        ++pos_;
        continue;
      }
      if (c == '/') {
        ++pos_;
        Node n;
        n.type = Node::Type::Slash;
        group.children.push_back(n);
        continue;
      }
      if (c == '\'' || c == '"') {
        group.children.push_back(quoted(c));
        continue;
      }
      // A leading count: 3I4 repeats I4, 2(…) repeats a group, and 5X is five blanks.
      int repeat = 1;
      bool has_repeat = false;
      if (std::isdigit(static_cast<unsigned char>(c))) {
        repeat = number();
        has_repeat = true;
        skip_blanks();
        if (pos_ >= s_.size()) fail("descriptor expected");
        c = s_[pos_];
      }
      if (c == '(') {
        ++pos_;
        Node g = parse_list(')');
        g.repeat = repeat;
        group.children.push_back(std::move(g));
        continue;
      }
      char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      ++pos_;
      Node n;
      n.repeat = repeat;
      switch (letter) {
        case 'X':
          // A bare X fails, since its count is its width.
          if (!has_repeat) fail("X needs a count");
          n.type = Node::Type::Blanks;
          n.w = repeat;
          n.repeat = 1;
          break;
        case 'A':
          n.type = Node::Type::A;
          if (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
            n.w = number();
            n.has_width = true;
          }
          break;
        case 'I':
          n.type = Node::Type::I;
          n.w = number();
          break;
        case 'F':
        case 'E':
        case 'D':
        case 'G':
          n.type = letter == 'F'   ? Node::Type::F
                   : letter == 'E' ? Node::Type::E
                   : letter == 'D' ? Node::Type::D
                                   : Node::Type::G;
          n.w = number();
          // F, E, D and G require w.d: "F8" fails with "missing .d".
          if (pos_ >= s_.size() || s_[pos_] != '.') fail("missing .d");
          ++pos_;
          n.d = number();
          break;
        default:
          fail(std::string("unknown descriptor ") + c);
      }
      group.children.push_back(std::move(n));
    }
  }

  Node quoted(char q) {
    ++pos_;
    Node n;
    n.type = Node::Type::Text;
    for (;;) {
      if (pos_ >= s_.size()) fail("unclosed text");
      char c = s_[pos_++];
      if (c == q) {
        // A doubled quote inside the text is one quote: 'it''s' gives it's.
        if (pos_ < s_.size() && s_[pos_] == q) {
          n.text.push_back(q);
          ++pos_;
          continue;
        }
        return n;
      }
      n.text.push_back(c);
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

// Lets format refuse to repeat a layout that would take no item on a new pass.
bool has_value_field(const Node& n) {
  if (n.is_value()) return true;
  for (const Node& c : n.children)
    if (has_value_field(c)) return true;
  return false;
}

class Renderer {
 public:
  explicit Renderer(std::span<const FortranItem> items) : items_(items) {}

  // Renders one pass of the layout; returns false once the items ran out
  // at a value field (the record ends there).
  bool run(const Node& group) {
    // Text, blanks and slashes are written once per pass of their group; only value fields use
    // their own repeat count.
    for (int r = 0; r < group.repeat; ++r) {
      for (const Node& n : group.children) {
        if (n.type == Node::Type::Group) {
          if (!run(n)) return false;
          continue;
        }
        for (int k = 0; k < (n.is_value() ? n.repeat : 1); ++k) {
          // The record ends before a value field with no item: "I3,' x',I3" with one item writes
          // the first field and " x" and stops there.
          if (n.is_value() && next_ >= items_.size()) return false;
          emit(n);
        }
      }
    }
    return true;
  }

  bool items_left() const { return next_ < items_.size(); }
  void new_line() { out_.push_back('\n'); }
  std::string take() { return std::move(out_); }

 private:
  void emit(const Node& n) {
    switch (n.type) {
      case Node::Type::Blanks:
        out_.append(static_cast<std::size_t>(n.w), ' ');
        return;
      case Node::Type::Text:
        out_ += n.text;
        return;
      case Node::Type::Slash:
        out_.push_back('\n');
        return;
      default:
        break;
    }
    const FortranItem& item = items_[next_++];
    switch (n.type) {
      case Node::Type::A:
        if (item.kind() != FortranItem::Kind::Text) throw std::logic_error("A field given a number");
        // An A field without a width writes the whole text.
        out_ += n.has_width ? format_A(item.text(), n.w) : std::string(item.text());
        return;
      case Node::Type::I:
        if (item.kind() != FortranItem::Kind::Integer) throw std::logic_error("I field given a non-integer");
        out_ += format_I(item.integer(), n.w);
        return;
      default:
        break;
    }
    if (item.kind() == FortranItem::Kind::Text) throw std::logic_error("real field given a text");
    // Integer items are accepted by real fields and converted to double.
    double v = item.kind() == FortranItem::Kind::Real ? item.real() : static_cast<double>(item.integer());
    switch (n.type) {
      case Node::Type::F: out_ += format_F(v, n.w, n.d); break;
      case Node::Type::E: out_ += format_E(v, n.w, n.d, 'E'); break;
      case Node::Type::D: out_ += format_E(v, n.w, n.d, 'D'); break;
      case Node::Type::G: out_ += format_G(v, n.w, n.d); break;
      default: break;
    }
  }

  std::span<const FortranItem> items_;
  std::size_t next_ = 0;
  std::string out_;
};

}  // namespace

FortranLayout::FortranLayout(std::string_view layout)
    : root_(std::make_unique<Node>(LayoutParser(layout).parse())) {}
FortranLayout::~FortranLayout() = default;
FortranLayout::FortranLayout(FortranLayout&&) noexcept = default;
FortranLayout& FortranLayout::operator=(FortranLayout&&) noexcept = default;

std::string FortranLayout::format(std::span<const FortranItem> items) const {
  Renderer r(items);
  bool complete = r.run(*root_);
  // After a full pass with items still left, the layout starts over on a new line: "I3" with the
  // items 1, 2 and 3 gives three lines.
  if (complete && r.items_left()) {
    if (!has_value_field(*root_)) throw std::logic_error("format layout has no value field for its items");
    while (r.items_left()) {
      r.new_line();
      // A pass that runs out of items ends the record where it stopped.
      if (!r.run(*root_)) break;
    }
  }
  return r.take();
}

void FortranLayout::write(std::ostream& out, std::span<const FortranItem> items) const {
  // The record's closing line end is added here; format returns none.
  out << format(items) << '\n';
}

// The layout is parsed anew on every call.
std::string fortran_format(std::string_view layout, std::initializer_list<FortranItem> items) {
  return FortranLayout(layout).format(items);
}

void fortran_write(std::ostream& out, std::string_view layout, std::initializer_list<FortranItem> items) {
  FortranLayout(layout).write(out, items);
}

}  // namespace u3
