/*
 * Classifies strings by walking their bytes and converts them to int, long or bool. The parsers
 * validate the whole text before they store anything, so a failed integer parse leaves the
 * caller's value as it was. ParseInteger builds on IsInteger and a range check before it converts,
 * while ParseLong leaves both syntax and range to from_chars.
 */
#include "StringParse.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "StringCompare.h"

namespace {

// The cast matters in all these byte tests: where char is signed, a byte above 0x7F would reach
// the C library as a negative number, which is undefined.
bool IsDigitByte(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool IsLowerLetter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return std::isalpha(byte) != 0 && std::islower(byte) != 0;
}

// Not the plain opposite of IsLowerLetter: a letter that the locale gives no case also counts
// here, while digits and punctuation count in neither.
bool IsUpperOrCaselessLetter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return std::isalpha(byte) != 0 && std::islower(byte) == 0;
}

// The text, already known to be an optional '-' and decimal digits, names a value that int holds.
// atoi is undefined beyond that range, so it is checked before atoi is called.
bool FitsInInt(const std::string& text) {
  const bool negative = text[0] == '-';
  // Widened before negating, since -INT_MIN overflows int. With a 32-bit int the limit is
  // 2147483648 for negative texts and 2147483647 otherwise.
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  long long magnitude = 0;
  for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) {
    // Checking after each digit keeps magnitude small enough that the next multiplication cannot
    // overflow, however long the text is.
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > limit) {
      return false;
    }
  }
  return true;
}

// Order carries the value: a numeral stands for its index plus one, so "IV" at index 3 gives 4.
constexpr std::array<std::string_view, 10> kRomanNumerals = {"I",  "II",  "III",  "IV", "V",
                                                             "VI", "VII", "VIII", "IX", "X"};

}  // namespace

bool IsRomanDigit(char c) {
  return c == 'I' || c == 'V' || c == 'X';
}

bool IsDigitChar(char c, bool allowRoman) {
  return IsDigitByte(c) || (allowRoman && IsRomanDigit(c));
}

bool IsInteger(const std::string& text, bool allowRoman) {
  if (text.empty()) {
    return false;
  }
  if (text[0] != '-' && !IsDigitChar(text[0], allowRoman)) {
    return false;
  }
  return std::all_of(text.begin() + 1, text.end(),
                     [allowRoman](char c) { return IsDigitChar(c, allowRoman); });
}

bool ParseInteger(const std::string& text, int& value, bool allowRoman) {
  if (text.empty()) {
    return false;
  }
  // Roman digits are refused here even with allowRoman, because atoi could not read a mix such as
  // "1X".
  if (IsInteger(text, false)) {
    if (!FitsInInt(text)) {
      return false;
    }
    value = std::atoi(text.c_str());
    return true;
  }
  if (allowRoman) {
    const auto numeral = std::find(kRomanNumerals.begin(), kRomanNumerals.end(), text);
    if (numeral != kRomanNumerals.end()) {
      value = static_cast<int>(numeral - kRomanNumerals.begin()) + 1;
      return true;
    }
  }
  return false;
}

bool ParseLong(const std::string& text, long& value) {
  // from_chars takes an optional '-' and digits, nothing else, and refuses what long cannot hold.
  const char* const end = text.data() + text.size();
  long parsed = 0;
  const auto [stop, error] = std::from_chars(text.data(), end, parsed);
  // On "12a" from_chars succeeds and stops at the 'a', so the end must be checked as well as the
  // error.
  if (error != std::errc() || stop != end) {
    return false;
  }
  value = parsed;
  return true;
}

bool IsRealNumber(const std::string& text) {
  if (text.empty()) {
    return false;
  }
  const auto digitOrDot = [](char c) { return IsDigitByte(c) || c == '.'; };
  if (text[0] != '-' && !digitOrDot(text[0])) {
    return false;
  }
  return std::all_of(text.begin() + 1, text.end(), digitOrDot);
}

// Looks for a counterexample, so a text without letters passes both this test and IsAllLowerCase.
bool IsAllUpperCase(const std::string& text) {
  return std::none_of(text.begin(), text.end(), IsLowerLetter);
}

bool IsAllLowerCase(const std::string& text) {
  return std::none_of(text.begin(), text.end(), IsUpperOrCaselessLetter);
}

bool ParseBool(const std::string& text) {
  // Only a result of 0 is meaningful here, as the case-folding comparison does not order its
  // arguments.
  if (CompareStrings(text, "true", true, -1) == 0) {
    return true;
  }
  if (CompareStrings(text, "false", true, -1) == 0) {
    return false;
  }
  return text != "0" && text != "0.0";
}
