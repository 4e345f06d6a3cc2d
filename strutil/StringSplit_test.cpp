/*
 * Checks joining and splitting on small tables, then runs a million parts through both. The tables
 * fix the edge cases: empty lists, empty pieces, NULs inside the text and bytes above 0x7F.
 */
#include "StringSplit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

// Two empty parts still get their separator, giving "-", whereas an empty list gives "".
TEST(JoinStrings, Cases) {
  struct {
    std::vector<std::string> parts;
    const char* separator;
    std::string expected;
  } cases[] = {
      {{"a", "b", "c"}, ", ", "a, b, c"},
      {{"x"}, ", ", "x"},
      {{}, ", ", ""},
      {{"", ""}, "-", "-"},
      {{"a", "b"}, "", "ab"},
      {{"a\0"s, "b"}, ";", "a\0;b"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(JoinStrings(c.parts, c.separator), c.expected);
  }
}

TEST(SplitString, Cases) {
  struct {
    std::string text;
    const char* delimiters;
    std::vector<std::string> expected;
  } cases[] = {
      {"a,,b,", ",", {"a", "", "b", ""}},
      {"", ",", {""}},
      {"a b;c", " ;", {"a", "b", "c"}},
      {",", ",", {"", ""}},
      {"a,b", "", {"a,b"}},
      {"abc", ",", {"abc"}},
      {"a\0b,c"s, ",", {"a\0b"s, "c"}},  // a NUL in the text is an ordinary byte
      {"x\xE9y", "\xE9", {"x", "y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' at '" << c.delimiters << "'");
    EXPECT_EQ(SplitString(c.text, c.delimiters), c.expected);
  }
}

TEST(SplitString, LargeTextRoundTripsThroughJoin) {
  std::vector<std::string> parts;
  for (int i = 0; i < 1000000; ++i) {
    // Every tenth part is empty, starting with the first, so the joined text begins with a comma
    // and has adjacent commas. The other parts are digits only, so no part contains the separator.
    parts.push_back(i % 10 == 0 ? std::string() : std::to_string(i));
  }
  const std::string joined = JoinStrings(parts, ",");
  EXPECT_EQ(SplitString(joined, ","), parts);
}
