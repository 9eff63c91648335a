// JSON, the exchange format of the results file and of the programs'
// machine-readable outputs: a writer that gives every real at full
// precision, and a strict reader that names the file and line of a fault.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace u3 {

// ---------------------------------------------------------------------------
// Writing

// How the members of an object or the items of an array are laid out: one
// per line, indented by the depth, or all on the line of the opening bracket.
enum class JsonLayout { lines, inline_ };

// JsonWriter — builds one JSON text value by value.
//
// Reals are written as the shortest text that reads back to the same double
// (free_real), and as null when they are not finite, since JSON has no
// infinities or NaN; texts with the escapes JSON requires (quote, backslash,
// control characters as \n, \t … or \u00XX); other bytes as they are.
// Members of an object are written in the order given. The caller keeps the
// nesting right (a key before each member of an object, none in an array);
// take() checks that every container was closed and throws
// std::logic_error otherwise.
class JsonWriter {
 public:
  JsonWriter& begin_object(JsonLayout layout = JsonLayout::lines);
  JsonWriter& end_object();
  JsonWriter& begin_array(JsonLayout layout = JsonLayout::lines);
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);
  JsonWriter& value(double x);
  JsonWriter& value(long long x);
  JsonWriter& value(int x) { return value(static_cast<long long>(x)); }
  JsonWriter& value(bool x);
  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& null();
  // The text, ended by a line end.
  std::string take();

 private:
  void before_value();
  JsonWriter& close(char bracket);
  void put_string(std::string_view text);

  struct Level {
    JsonLayout layout;
    bool empty = true;
  };
  std::string text_;
  std::vector<Level> open_;
  bool after_key_ = false;
};

// ---------------------------------------------------------------------------
// Reading

struct JsonMember;

// One value of a JSON text, with the line on which it starts (for messages).
struct JsonValue {
  enum class Type { null, boolean, number, string, array, object };
  Type type = Type::null;
  int line = 1;
  bool boolean = false;
  double number = 0.0;     // a number's value, the nearest double
  bool integral = false;   // a number written without fraction or exponent
  std::string text;        // a string's content
  std::vector<JsonValue> items;                             // an array's items
  // An object's members, in file order. A struct of its own rather than a
  // pair: a pair's member may not be of an incomplete type, a vector's may.
  std::vector<JsonMember> members;

  // The member of an object of the given name, or null when there is none.
  const JsonValue* find(std::string_view name) const;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

// The name of a type for messages: "null", "true or false", "a number", …
std::string json_type_name(JsonValue::Type type);

// parse_json — the value of a whole JSON text (RFC 8259).
//   text    in  the text; blanks, tabs and line ends may surround the value.
//   source  in  how messages call the text ("file 'fit.json'").
// Throws InputError "source, line L: what" for anything that is not one
// JSON value: a syntax error, a control character or a bad escape in a
// string, a number beyond the range of a double, a repeated name in one
// object, nesting deeper than 64 levels (so that no input can exhaust the
// stack), text after the value, an empty text. Prints nothing.
JsonValue parse_json(std::string_view text, const std::string& source);

}  // namespace u3
