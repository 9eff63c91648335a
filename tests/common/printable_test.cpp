/*
 * Tests printable, which replaces each byte outside printable ASCII with a question mark. Given a
 * limit, it also cuts a longer text to that many bytes and appends three dots.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/printable.hpp"

namespace u3 {
namespace {

TEST(Printable, UnprintableBytesBecomeQuestionMarks) {
  struct Case {
    const char* fact;
    std::string text, shown;
  };
  const Case cases[] = {
      {"printable ASCII stays", " ~az09'\"", " ~az09'\""},
      {"control characters, NUL and DEL", std::string("a\tb\nc\rd\0e\x1f\x7f", 11), "a?b?c?d?e??"},
      {"bytes beyond ASCII, one each", "\xc3\xa9t\xff", "??t?"},
      {"no limit: every byte kept", std::string(100, 'x'), std::string(100, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.fact;
}

TEST(Printable, LimitCutsAndMarksOnlyALongerText) {
  const std::string forty(kQuotedLength, 'x');
  EXPECT_EQ(printable(forty, kQuotedLength), forty) << "exactly the limit: no mark";
  EXPECT_EQ(printable(forty + "y", kQuotedLength), forty + "...") << "one byte more: cut and marked";
  // The text is cut to its first three bytes, the control byte among them becomes ?, and the dots
  // follow.
  EXPECT_EQ(printable("ab\x01" "cd", 3), "ab?...") << "the cut counts bytes before replacing";
  EXPECT_EQ(printable("", 3), "");
}

}  // namespace
}  // namespace u3
