/*
 * A JSON writer and a recursive-descent JSON reader. JsonWriter appends to text_ as calls arrive;
 * before_value, run first by every value, key and container opening, adds the comma, line break
 * and indentation the enclosing Level asks for, with open_ as the stack of open containers and
 * after_key_ marking a name still waiting for its value. Calls must nest: key, then one value,
 * inside an object, and take only once every container is closed. JsonParser walks the text once,
 * keeping pos_ and the line number for messages, with parse_value choosing a parser from the first
 * character; every error throws InputError naming the source and line.
 */
#include "common/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "common/freeform.hpp"
#include "common/printable.hpp"
#include "common/run.hpp"

namespace u3 {

// ---------------------------------------------------------------------------
// Writing

void JsonWriter::before_value() {
  // Any value writes at least one character, so a non-empty text_ here means a top-level value
  // already exists.
  if (open_.empty()) {
    if (!text_.empty()) throw std::logic_error("JsonWriter: a second value at the top level");
    return;
  }
  // The value of a member follows its ": " on the same line, with no comma; clearing the flag lets
  // the next member get its comma.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  Level& level = open_.back();
  if (!level.empty) text_ += level.layout == JsonLayout::inline_ ? ", " : ",";
  // The lines layout puts each element on its own line, two blanks per open level: inside two
  // containers, four blanks.
  if (level.layout == JsonLayout::lines) {
    text_ += '\n';
    text_.append(2 * open_.size(), ' ');
  }
  level.empty = false;
}

JsonWriter& JsonWriter::begin_object(JsonLayout layout) {
  // The separator is decided before the push, so it belongs to the enclosing container, not the
  // new one.
  before_value();
  text_ += '{';
  open_.push_back({layout});
  return *this;
}

JsonWriter& JsonWriter::begin_array(JsonLayout layout) {
  before_value();
  text_ += '[';
  open_.push_back({layout});
  return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
  // Closing right after key would leave a name without a value.
  if (open_.empty() || after_key_) throw std::logic_error(std::string("JsonWriter: '") + bracket + "' without an open container");
  const Level level = open_.back();
  open_.pop_back();
  // An empty container closes at once, as "{}" or "[]"; a non-empty lines container puts its
  // bracket on a new line indented at the enclosing level, which open_.size() gives after the pop.
  if (level.layout == JsonLayout::lines && !level.empty) {
    text_ += '\n';
    text_.append(2 * open_.size(), ' ');
  }
  text_ += bracket;
  return *this;
}

JsonWriter& JsonWriter::end_object() { return close('}'); }
JsonWriter& JsonWriter::end_array() { return close(']'); }

JsonWriter& JsonWriter::key(std::string_view name) {
  if (open_.empty() || after_key_) throw std::logic_error("JsonWriter: a key outside an object");
  before_value();
  put_string(name);
  text_ += ": ";
  // Set only after before_value, so the key itself took the comma and its value will not take
  // another.
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(double x) {
  // JSON has no text for infinity or NaN, so these are written as null.
  if (!std::isfinite(x)) return null();
  before_value();
  // The shortest text that reads back to x, always with a point or exponent: 1.0 rather than 1.
  append_real(text_, x);
  return *this;
}

JsonWriter& JsonWriter::value(long long x) {
  before_value();
  text_ += std::to_string(x);
  return *this;
}

JsonWriter& JsonWriter::value(bool x) {
  before_value();
  text_ += x ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  before_value();
  put_string(text);
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  text_ += "null";
  return *this;
}

void JsonWriter::put_string(std::string_view text) {
  text_ += '"';
  for (char c : text) {
    switch (c) {
      case '"': text_ += "\\\""; break;
      case '\\': text_ += "\\\\"; break;
      case '\n': text_ += "\\n"; break;
      case '\t': text_ += "\\t"; break;
      case '\r': text_ += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static const char hex[] = "0123456789abcdef";
          text_ += "\\u00";
          text_ += hex[(c >> 4) & 0xf];
          text_ += hex[c & 0xf];
        } else {
          text_ += c;
        }
    }
  }
  text_ += '"';
}

std::string JsonWriter::take() {
  // The final newline is added here, once the value is known to be complete.
  if (!open_.empty() || after_key_ || text_.empty()) throw std::logic_error("JsonWriter: the value is not complete");
  text_ += '\n';
  return std::move(text_);
}

// ---------------------------------------------------------------------------
// Reading

const JsonValue* JsonValue::find(std::string_view name) const {
  // A linear search returning the first match; the parser refuses repeated names, so a parsed
  // object has at most one.
  for (const auto& [key, value] : members)
    if (key == name) return &value;
  return nullptr;
}

std::string json_type_name(JsonValue::Type type) {
  switch (type) {
    case JsonValue::Type::null: return "null";
    case JsonValue::Type::boolean: return "true or false";
    case JsonValue::Type::number: return "a number";
    case JsonValue::Type::string: return "a string";
    case JsonValue::Type::array: return "an array";
    case JsonValue::Type::object: return "an object";
  }
  return "?";
}

namespace {

// Limits recursion, so a deeply nested input is an input error rather than a stack overflow.
constexpr int kMaxDepth = 64;

class JsonParser {
 public:
  JsonParser(std::string_view text, const std::string& source) : text_(text), source_(source) {}

  JsonValue parse_document() {
    skip_blanks();
    if (pos_ >= text_.size()) fail("holds no JSON value");
    JsonValue v = parse_value(0);
    skip_blanks();
    // Only blanks may follow the value: "1 2" is refused.
    if (pos_ < text_.size()) fail("text after the end of the JSON value");
    return v;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw InputError(source_ + ", line " + std::to_string(line_) + ": " + what);
  }

  // A character of the text as it may appear in a one-line message.
  static std::string shown(char c) {
    // Printable ASCII is shown in quotes; anything else as hex, as a tab becomes "the byte 0x09".
    if (c >= 32 && c < 127) return std::string("'") + c + "'";
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02x", static_cast<unsigned char>(c));
    return std::string("the byte ") + buf;
  }

  void skip_blanks() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      // Only '\n' counts a line, so CRLF text is counted once per line and '\r' is a blank.
      if (c == '\n') {
        ++line_;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        return;
      }
      ++pos_;
    }
  }

  bool consume_word(std::string_view word) {
    // substr stops at the end of the text, so a word cut short by the end simply does not match.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  JsonValue parse_value(int depth) {
    if (depth > kMaxDepth) fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
    JsonValue v;
    // The line where the value begins, kept for messages about it.
    v.line = line_;
    if (pos_ >= text_.size()) fail("the text ends where a value is expected");
    const char c = text_[pos_];
    if (c == '{') {
      parse_object(v, depth);
    } else if (c == '[') {
      parse_array(v, depth);
    } else if (c == '"') {
      v.type = JsonValue::Type::string;
      v.text = parse_string();
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      parse_number(v);
    } else if (consume_word("true")) {
      v.type = JsonValue::Type::boolean;
      v.boolean = true;
    } else if (consume_word("false")) {
      v.type = JsonValue::Type::boolean;
    } else if (consume_word("null")) {
      v.type = JsonValue::Type::null;
    } else {
      fail(shown(c) + " where a value is expected");
    }
    return v;
  }

  void parse_object(JsonValue& v, int depth) {
    v.type = JsonValue::Type::object;
    ++pos_;
    skip_blanks();
    // An empty object must close right away; a trailing comma, as in {"a":1,}, fails because the
    // loop then expects a quoted name.
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return;
    }
    for (;;) {
      skip_blanks();
      if (pos_ >= text_.size() || text_[pos_] != '"')
        fail(pos_ >= text_.size() ? "the text ends inside an object" : shown(text_[pos_]) + " where a quoted name is expected");
      std::string name = parse_string();
      // find sees only the members parsed so far, which is enough to catch any repeat.
      if (v.find(name)) fail("the name \"" + printable(name, kQuotedLength) + "\" appears twice in one object");
      skip_blanks();
      if (pos_ >= text_.size() || text_[pos_] != ':') fail("':' expected after the name \"" + printable(name, kQuotedLength) + "\"");
      ++pos_;
      skip_blanks();
      JsonValue member = parse_value(depth + 1);
      v.members.push_back(JsonMember{std::move(name), std::move(member)});
      skip_blanks();
      if (pos_ >= text_.size()) fail("the text ends inside an object");
      if (text_[pos_] == '}') {
        ++pos_;
        return;
      }
      if (text_[pos_] != ',') fail(shown(text_[pos_]) + " where ',' or '}' is expected");
      ++pos_;
    }
  }

  void parse_array(JsonValue& v, int depth) {
    v.type = JsonValue::Type::array;
    ++pos_;
    skip_blanks();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return;
    }
    for (;;) {
      skip_blanks();
      // A trailing comma in an array fails here, with ']' where a value is expected.
      v.items.push_back(parse_value(depth + 1));
      skip_blanks();
      if (pos_ >= text_.size()) fail("the text ends inside an array");
      if (text_[pos_] == ']') {
        ++pos_;
        return;
      }
      if (text_[pos_] != ',') fail(shown(text_[pos_]) + " where ',' or ']' is expected");
      ++pos_;
    }
  }

  // Exactly four digits of either case: "00e9" gives 0xe9.
  unsigned hex4() {
    if (pos_ + 4 > text_.size()) fail("the text ends inside a \\u escape");
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[pos_++];
      code <<= 4;
      if (h >= '0' && h <= '9') code |= static_cast<unsigned>(h - '0');
      else if (h >= 'a' && h <= 'f') code |= static_cast<unsigned>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') code |= static_cast<unsigned>(h - 'A' + 10);
      else fail("a \\u escape needs four hexadecimal digits");
    }
    return code;
  }

  // One to four UTF-8 bytes by the size of the code: 0xe9 becomes 0xc3 0xa9.
  static void put_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xc0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xe0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    }
  }

  std::string parse_string() {
    ++pos_;  // the opening quote
    std::string out;
    for (;;) {
      if (pos_ >= text_.size()) fail("the text ends inside a string");
      const char c = text_[pos_++];
      if (c == '"') return out;
      // A raw line break inside a string is refused here too, so a string never spans lines.
      if (static_cast<unsigned char>(c) < 0x20) fail(shown(c) + " inside a string (a control character must be escaped)");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) fail("the text ends inside a string");
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned code = hex4();
          if (code >= 0xd800 && code < 0xdc00) {
            // A high surrogate needs its low half right after it.
            if (!consume_word("\\u")) fail("a \\u escape of a high surrogate without its low half");
            const unsigned low = hex4();
            if (low < 0xdc00 || low >= 0xe000) fail("a \\u escape of a high surrogate without its low half");
            code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
          } else if (code >= 0xdc00 && code < 0xe000) {
            fail("a \\u escape of a low surrogate without its high half");
          }
          put_utf8(out, code);
          break;
        }
        // A non-printable escape character is shown as '?' to keep the message one line.
        default: fail("\\" + std::string(1, e >= 32 && e < 127 ? e : '?') + " is not an escape of JSON");
      }
    }
  }

  void parse_number(JsonValue& v) {
    const std::size_t start = pos_;
    // Consumes a run of digits and returns its length; zero means none.
    auto digits = [&] {
      const std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ - from;
    };
    if (text_[pos_] == '-') ++pos_;
    const std::size_t int_start = pos_;
    const std::size_t int_digits = digits();
    if (int_digits == 0) fail("a number needs a digit after its sign");
    // "012" is refused; "0", "0.5" and "-0" pass.
    if (int_digits > 1 && text_[int_start] == '0') fail("a number cannot begin with the digit 0 followed by another");
    // Integral only without a point or an exponent: "1e2" is not integral, though it is 100.
    bool integral = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      integral = false;
      if (digits() == 0) fail("a number needs a digit after its decimal point");
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      integral = false;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (digits() == 0) fail("a number needs a digit in its exponent");
    }
    const std::string_view number = text_.substr(start, pos_ - start);
    double x = 0.0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), x);
    // strtod takes both cases: 1e-400 underflows to zero or a tiny value and is accepted, while
    // 1e400 gives infinity and fails the test below.
    if (ec == std::errc::result_out_of_range) {
      // from_chars refuses underflow too; a number that small is zero for
      // every purpose of a double, one that large is an error.
      x = std::strtod(std::string(number).c_str(), nullptr);
      if (std::fabs(x) >= 1.0) fail("the number " + printable(number, kQuotedLength) + " is beyond the range of a double");
    } else if (ec != std::errc() || end != number.data() + number.size()) {
      fail("the number " + printable(number, kQuotedLength) + " cannot be read");
    }
    v.type = JsonValue::Type::number;
    v.number = x;
    v.integral = integral;
  }

  std::string_view text_;
  // A reference, as text_ is a view: the parser must not outlive the text or the source name it
  // was given.
  const std::string& source_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

JsonValue parse_json(std::string_view text, const std::string& source) {
  // The parser lives only for this call, so the text and source it refers to outlive it.
  return JsonParser(text, source).parse_document();
}

}  // namespace u3
