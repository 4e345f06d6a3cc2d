/*
 * Table-driven checks of the character tests, the whole-string predicates and the parsers for int,
 * long and bool. Each table row is a text with its expected answers, and the loops use EXPECT so
 * that one failing row does not hide the rest. Texts with an embedded NUL carry the s suffix,
 * since a plain literal would be cut at the NUL on its way into std::string. The tests share no
 * state.
 */
#include "StringParse.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

TEST(CharacterTests, DigitsAndRomanDigits) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
  // never end.
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);  // negative for bytes above 0x7F where char is signed
    SCOPED_TRACE(byte);
    const bool digit = byte >= '0' && byte <= '9';
    const bool roman = byte == 'I' || byte == 'V' || byte == 'X';
    EXPECT_EQ(IsRomanDigit(c), roman);
    EXPECT_EQ(IsDigitChar(c, false), digit);
    EXPECT_EQ(IsDigitChar(c, true), digit || roman);
  }
}

// IsInteger looks at which characters occur and where, not at whether a number results: a minus
// may only lead, and the roman flag merely widens the accepted set. So "1X" and "X1V" pass with
// the flag although ParseInteger refuses "1X".
TEST(IsInteger, Cases) {
  struct {
    std::string text;
    bool plain;
    bool roman;
  } cases[] = {
      {"-12", true, true},   {"-", true, true},      {"+1", false, false},   {"", false, false},
      {"1X", false, true},   {"-IV", false, true},   {"X1V", false, true},   {"0", true, true},
      {"1-2", false, false}, {"1 2", false, false},  {" 1", false, false},   {"iv", false, false},
      {"--1", false, false}, {"1\0"s, false, false}, {"\xB2", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsInteger(c.text, false), c.plain);
    EXPECT_EQ(IsInteger(c.text, true), c.roman);
  }
}

// A lone "-" parses as 0, digits and numerals may not be mixed, and numerals stop at ten, so "XI"
// fails. Leading zeros do not count towards overflow: 24 digits ending in 12 give 12.
TEST(ParseInteger, DecimalAndRomanTable) {
  struct {
    std::string text;
    bool allowRoman;
    bool parsed;
    // Compared only when parsed is true; failing rows hold 0 as filler.
    int value;
  } cases[] = {
      {"42", false, true, 42},
      {"-7", false, true, -7},
      {"-", false, true, 0},
      {"007", false, true, 7},
      {"IV", true, true, 4},
      {"IV", false, false, 0},
      {"iv", true, false, 0},
      {"XI", true, false, 0},
      {"12a", true, false, 0},
      {"1X", true, false, 0},
      {"-IV", true, false, 0},
      {"", true, false, 0},
      {"IV\0"s, true, false, 0},
      {"4\0"s, false, false, 0},
      {"2147483647", false, true, 2147483647},
      {"-2147483648", false, true, -2147483647 - 1},
      {"2147483648", false, false, 0},
      {"-2147483649", false, false, 0},
      {"99999999999999999999999", false, false, 0},
      {"000000000000000000000012", false, true, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' roman=" << c.allowRoman);
    // No row expects 12345, so a parser that stored 0 before failing would be caught.
    int value = 12345;
    EXPECT_EQ(ParseInteger(c.text, value, c.allowRoman), c.parsed);
    EXPECT_EQ(value, c.parsed ? c.value : 12345);  // untouched on failure
  }

  // The numeral at index i stands for i + 1: index 3 is "IV" and must give 4.
  const char* numerals[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X"};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(numerals[i]);
    int value = 0;
    EXPECT_TRUE(ParseInteger(numerals[i], value, true));
    EXPECT_EQ(value, i + 1);
  }
}

// Stricter than ParseInteger about a bare sign: "-" fails here.
TEST(ParseLong, DecimalTextInTheRangeOfLong) {
  // long has 32 bits on Windows and 64 on 64-bit Linux, so 2147483648 must parse on one and fail
  // on the other.
  const bool wide = sizeof(long) >= 8;
  struct {
    std::string text;
    bool parsed;
    // The large values are computed as long long and then cast, because 2147483647L + 1 would
    // overflow a 32-bit long.
    long value;
  } cases[] = {
      {"42", true, 42},
      {"-7", true, -7},
      {"0", true, 0},
      {"007", true, 7},
      {"2147483647", true, 2147483647L},
      {"-2147483648", true, -2147483647L - 1},
      {"2147483648", wide, wide ? static_cast<long>(2147483647LL + 1) : 0},
      {"3221225472", wide, wide ? static_cast<long>(3LL << 30) : 0},
      {"99999999999999999999999", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"+1", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"12a", false, 0},
      {"4\0"s, false, 0},
      {"1.0", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "'");
    long value = 12345;
    EXPECT_EQ(ParseLong(c.text, value), c.parsed);
    EXPECT_EQ(value, c.parsed ? c.value : 12345);  // untouched on failure
  }
}

// Another check of characters alone: "1.2.3" and "." pass, while an exponent or a plus sign does
// not.
TEST(IsRealNumber, Cases) {
  struct {
    std::string text;
    bool expected;
  } cases[] = {
      {"-.5", true},  {"1.2.3", true}, {"1e5", false},  {"+1", false},
      {"", false},    {"-", true},     {".", true},     {"12", true},
      {"1-2", false}, {"1 ", false},   {"1\0"s, false}, {"\xB2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsRealNumber(c.text), c.expected);
  }
}

// Only a letter of the opposite case makes a text fail, so a text without letters is both upper
// and lower. "A\0b" fails as upper only if the scan goes on past the NUL.
TEST(CaseTests, AllUpperAllLower) {
  struct {
    std::string text;
    bool upper;
    bool lower;
  } cases[] = {
      {"ABC 12", true, false},  {"", true, true},        {"AbC", false, false},
      {"abc 12", false, true},  {"aBc", false, false},   {"12 -", true, true},
      {"\xE9\xC9", true, true}, {"A\0b"s, false, false}, {"a\0"s, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsAllUpperCase(c.text), c.upper);
    EXPECT_EQ(IsAllLowerCase(c.text), c.lower);
  }
}

// Everything but the listed spellings of false and zero counts as true, even "no" and the empty
// text.
TEST(ParseBool, Cases) {
  struct {
    std::string text;
    bool expected;
  } cases[] = {
      {"TRUE", true},
      {"true", true},
      {"False", false},
      {"false", false},
      {"0", false},
      {"0.0", false},
      {"00", true},
      {"no", true},
      {" false", true},
      {"", true},
      {"falsey", true},
      {"fals", true},
      {"0.00", true},
      {"1", true},
      // The keywords are read up to the first NUL; the zero texts must match whole.
      {"FALSE\0x"s, false},
      {"0\0"s, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseBool(c.text), c.expected);
  }
}
