/*
 * Checks both conversions between doubles and bytes against tables of exact results. The first
 * test covers truncation, wrapping to the low byte and values too large to convert; the second
 * turns bytes into numbers and feeds that output back, so the two directions must agree.
 */
#include "StringConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace std::string_literals;

TEST(DoublesToString, TruncatesAndKeepsLowByte) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // 321 is 256 + 65, so its low byte is 'A'; -23 wraps to 233, which is 0xE9.
  struct {
    std::vector<double> values;
    std::string expected;
  } cases[] = {
      {{72.9, 105.2}, "Hi"},
      {{65.7}, "A"},
      {{321}, "A"},
      {{-23}, "\xE9"},
      {{0}, "\0"s},
      {{}, ""},
      {{-0.9, 255.99, 256, -1}, "\0\xFF\0\xFF"s},
      {{-23.7}, "\xE9"},  // toward zero, not down
      {{std::nan(""), kInf, -kInf, 1e19, -1e19, 9223372036854775808.0}, std::string(6, '\0')},
      {{-9223372036854775808.0, 9223372036854774784.0}, "\0\0"s},  // int64 limits, low byte 0
      {{9007199254741058.0}, "B"},  // 2^53 + 66: large values keep their low byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // Starts non-empty so that appending, or leaving old bytes behind, would fail the comparison.
    std::string text = "former content";
    DoublesToString(c.values, text);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(StringToDoubles, SignedBytesAndRoundTrip) {
  struct {
    std::string text;
    std::vector<double> expected;
  } cases[] = {
      {"Az", {65.0, 122.0}},
      {"\xE9", {-23.0}},
      {"\0"s, {0.0}},
      {"", {}},
      {"\x7F\x80\xFF", {127.0, -128.0, -1.0}},
      {"a\0b"s, {97.0, 0.0, 98.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Holds more elements than any row expects, so a result that failed to shrink would show.
    std::vector<double> values = {1.0, 2.0, 3.0, 4.0};
    StringToDoubles(c.text, values);
    EXPECT_EQ(values, c.expected);
    std::string back = "former content";
    DoublesToString(values, back);
    EXPECT_EQ(back, c.text);
  }
}
