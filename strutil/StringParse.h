// Tests of single characters and whole strings, and parsers for integers and booleans.
//
// Character classes are the C library's in the current locale (isdigit, isalpha, islower), each
// byte passed as an unsigned value; in the default locale the digits are 0 to 9 and the letters
// A to Z and a to z. Roman digits are the upper-case I, V and X alone. Every test looks at the
// whole string, so an embedded NUL byte is an ordinary character that is neither digit nor letter.
#pragma once

#include <string>

// IsRomanDigit: true for 'I', 'V' and 'X' only (not for 'i', 'v', 'x').
bool IsRomanDigit(char c);

// IsDigitChar: true for a digit; with allowRoman also for 'I', 'V' and 'X'.
bool IsDigitChar(char c, bool allowRoman);

// IsInteger: true when text is an optional leading '-' followed by digits (and, with allowRoman,
// Roman digits mixed in any order); a lone "-" passes. False for empty text.
//     "-12" => true     "-" => true     "+1" => false     "1X", allowRoman => true
bool IsInteger(const std::string& text, bool allowRoman);

// ParseInteger: sets value and returns true for a decimal integer in the range of int (its atoi
// value; a lone "-" gives 0) or, with allowRoman, for one of the numerals "I" to "X" written
// exactly. Returns false and leaves value untouched for everything else, empty text included, and
// for a digit string outside the range of int.
//     "42" => 42     "-7" => -7     "IV", allowRoman => 4     "iv", "XI", "12a", "1X" => false
bool ParseInteger(const std::string& text, int& value, bool allowRoman);

// ParseLong: sets value and returns true for a decimal integer in the range of long, written as an
// optional leading '-' and digits alone (so a number the engine answers as text reads back).
// Returns false and leaves value untouched for everything else: empty text, a lone "-", a '+',
// blanks, and a digit string outside the range of long (2147483648 where long has 32 bits).
//     "42" => 42     "-7" => -7     "4294967296" => true where long has 64 bits only
bool ParseLong(const std::string& text, long& value);

// IsRealNumber: true when the first character is a digit, '-' or '.' and every other one a digit
// or '.'. Any number of dots passes, and so do "-" and "."; no exponent, no '+'. False for empty.
//     "-.5" => true     "1.2.3" => true     "1e5" => false     "+1" => false
bool IsRealNumber(const std::string& text);

// IsAllUpperCase: false as soon as one letter is lower case; true for empty text or no letters.
//     "ABC 12" => true     "AbC" => false
bool IsAllUpperCase(const std::string& text);

// IsAllLowerCase: false as soon as one letter is not lower case; true for empty text or no letters.
//     "abc 12" => true     "aBc" => false
bool IsAllLowerCase(const std::string& text);

// ParseBool: the truth value of a text, checked in this order: "true" in any case => true;
// "false" in any case => false (both read up to the first NUL, as CompareStrings does); exactly
// "0" or "0.0" (the whole string) => false; every other text, the empty one included => true.
//     "TRUE" => true     "False" => false     "0.0" => false     "00", "no", " false", "" => true
bool ParseBool(const std::string& text);
