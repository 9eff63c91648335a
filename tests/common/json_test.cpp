/*
 * Tests JsonWriter and parse_json, alone and against each other. JsonWriter is driven by chained
 * calls that open and close objects and arrays, name members with key and add values, and take
 * returns the finished text. parse_json turns text into a JsonValue tree whose nodes carry a type,
 * their items, number, text or boolean, whether a number was written as an integer, and the line
 * where they start. Every fault raises InputError whose message leads with the source name and the
 * line.
 */
#include "common/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/run.hpp"

namespace u3 {
namespace {

TEST(JsonWriter, RealsReadBackBitForBitAndNonFiniteOnesAreNull) {
  // The list holds a subnormal, a negative zero and an integer beyond 2^53, each of which must
  // survive writing and reading exactly.
  const double values[] = {0.1, -2.5e-7, 1e300, 4.9e-324, 1.0 / 3.0, -0.0, 123456789012345678.0, 2303.64};
  JsonWriter w;
  w.begin_array(JsonLayout::inline_);
  for (double x : values) w.value(x);
  // JSON has no infinity or NaN, so these are written as null.
  w.value(std::numeric_limits<double>::infinity()).value(std::nan(""));
  w.end_array();
  const JsonValue v = parse_json(w.take(), "text");
  ASSERT_EQ(v.items.size(), std::size(values) + 2);
  for (std::size_t i = 0; i < std::size(values); ++i) {
    EXPECT_EQ(v.items[i].type, JsonValue::Type::number);
    // Comparing bit patterns rather than values keeps -0.0 from passing as 0.0.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(v.items[i].number), std::bit_cast<std::uint64_t>(values[i])) << values[i];
  }
  EXPECT_EQ(v.items[std::size(values)].type, JsonValue::Type::null);
  EXPECT_EQ(v.items[std::size(values) + 1].type, JsonValue::Type::null);
}

TEST(JsonWriter, LayoutAndEscapes) {
  JsonWriter w;
  w.begin_object();
  w.key("name").value("a \"quoted\" \\ line\nend\x01");
  w.key("row").begin_array(JsonLayout::inline_).value(1).value(true).null().end_array();
  w.key("empty").begin_object().end_object();
  w.end_object();
  const std::string text = w.take();
  EXPECT_EQ(text,
            "{\n  \"name\": \"a \\\"quoted\\\" \\\\ line\\nend\\u0001\",\n  \"row\": [1, true, null],\n"
            "  \"empty\": {}\n}\n");
  const JsonValue v = parse_json(text, "text");
  EXPECT_EQ(v.find("name")->text, "a \"quoted\" \\ line\nend\x01");
  EXPECT_EQ(v.find("row")->items.size(), 3u);
  EXPECT_EQ(v.find("empty")->line, 4);
  EXPECT_EQ(v.find("missing"), nullptr);
}

TEST(JsonReader, ValuesEscapesAndNumbers) {
  const JsonValue v = parse_json(
      " {\"a\": [1, -0.5e2, 1E-400, 2.0], \"u\": \"\\u00e9\\ud83d\\ude00\\/\", \"t\": true, \"f\": false, \"n\": null}\n",
      "text");
  const JsonValue& a = *v.find("a");
  // -0.5e2 equals -50 and 2.0 is whole, yet both count as not integral. 1E-400 underflows to 0
  // without error, unlike 1e999, which is refused below.
  EXPECT_TRUE(a.items[0].integral);
  EXPECT_EQ(a.items[1].number, -50.0);
  EXPECT_FALSE(a.items[1].integral);
  EXPECT_EQ(a.items[2].number, 0.0);
  EXPECT_FALSE(a.items[3].integral);
  EXPECT_EQ(v.find("u")->text, "\xc3\xa9\xf0\x9f\x98\x80/");
  EXPECT_TRUE(v.find("t")->boolean);
  EXPECT_EQ(v.find("f")->type, JsonValue::Type::boolean);
  EXPECT_EQ(v.find("n")->type, JsonValue::Type::null);
}

TEST(JsonReader, EachEscapeGivesItsBytes) {
  struct Case {
    const char* escaped;  // inside the quotes
    std::string bytes;
  };
  const Case cases[] = {
      {"\\r", "\r"},
      {"\\t", "\t"},
      {"\\b", "\b"},
      {"\\f", "\f"},
      {"\\n", "\n"},
      {"\\\"", "\""},
      {"\\\\", "\\"},
      {"\\/", "/"},
      {"a\\tb\\rc", "a\tb\rc"},
      {"\\u0041", "A"},
      {"\\u0000", std::string(1, '\0')},
      {"\\u007f", "\x7f"},
      {"\\u0080", "\xc2\x80"},
      {"\\u07FF", "\xdf\xbf"},
      {"\\u0800", "\xe0\xa0\x80"},
      {"\\u20ac", "\xe2\x82\xac"},
      {"\\uffff", "\xef\xbf\xbf"},
      {"\\ud800\\udc00", "\xf0\x90\x80\x80"},
      {"\\uD83D\\uDE00", "\xf0\x9f\x98\x80"},
      {"\\udbff\\udfff", "\xf4\x8f\xbf\xbf"},
  };
  for (const Case& c : cases) {
    const JsonValue v = parse_json(std::string("\"") + c.escaped + "\"", "text");
    EXPECT_EQ(v.text, c.bytes) << c.escaped;
  }
}

TEST(JsonReader, EveryFaultIsAnInputErrorWithFileAndLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Messages begin with the name passed as the source and the line of the fault. Duplicate names,
  // leading zeros, numbers beyond a double, raw control bytes in strings and a lone high surrogate
  // are all refused.
  const Case cases[] = {
      {"", "file 'r.json', line 1: holds no JSON value"},
      {"{\"a\": 1,\n}", "file 'r.json', line 2: '}' where a quoted name is expected"},
      {"{\"a\": 1, \"a\": 2}", "file 'r.json', line 1: the name \"a\" appears twice in one object"},
      {"[1, 2", "file 'r.json', line 1: the text ends inside an array"},
      {"[1 2]", "file 'r.json', line 1: '2' where ',' or ']' is expected"},
      {"{\"a\" 1}", "file 'r.json', line 1: ':' expected after the name \"a\""},
      {"\n\n01", "file 'r.json', line 3: a number cannot begin with the digit 0 followed by another"},
      {"1.", "file 'r.json', line 1: a number needs a digit after its decimal point"},
      {"1e", "file 'r.json', line 1: a number needs a digit in its exponent"},
      {"-", "file 'r.json', line 1: a number needs a digit after its sign"},
      {"1e999", "file 'r.json', line 1: the number 1e999 is beyond the range of a double"},
      {"NaN", "file 'r.json', line 1: 'N' where a value is expected"},
      {"\"a\tb\"", "file 'r.json', line 1: the byte 0x09 inside a string (a control character must be escaped)"},
      {"\"\\x\"", "file 'r.json', line 1: \\x is not an escape of JSON"},
      {"\"\\ud800\"", "file 'r.json', line 1: a \\u escape of a high surrogate without its low half"},
      {"\"\\u12g4\"", "file 'r.json', line 1: a \\u escape needs four hexadecimal digits"},
      {"\"abc", "file 'r.json', line 1: the text ends inside a string"},
      {"{} {}", "file 'r.json', line 1: text after the end of the JSON value"},
      {"tru", "file 'r.json', line 1: 't' where a value is expected"},
  };
  for (const Case& c : cases) {
    try {
      parse_json(c.text, "file 'r.json'");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
  }
}

TEST(JsonReader, NestingIsBoundedSoNoInputExhaustsTheStack) {
  // Opening 100000 arrays must raise InputError instead of recursing without limit, while 64
  // levels still parse.
  const std::string deep(100000, '[');
  EXPECT_THROW(parse_json(deep, "text"), InputError);
  const std::string ok = std::string(64, '[') + std::string(64, ']');
  EXPECT_NO_THROW(parse_json(ok, "text"));
}

}  // namespace
}  // namespace u3
