// Comparison and matching of byte strings: a general comparison with options to skip spaces,
// fold letter case and stop after a number of steps, prefix and suffix tests, removal of a known
// suffix and the two ordering predicates.
//
// A character is one byte. Letter case folds through the C library's tolower in the current
// locale, each byte passed as an unsigned value; in the default locale only A to Z fold. The
// space that is skipped is the byte 0x20 alone. `const char*` operands are never null.
//
// maxLength: -1 means no limit, 0 or more is the largest number of steps a comparison takes.
// A value below -1 is treated as -1 (no limit).
#pragma once

#include <string>

// CompareText: 0 when the strings are equal under the options; otherwise a non-zero value that is
// NOT an ordering except in the plain case.
//
// Plain case (ignoreSpaces and ignoreCase both false):
//   maxLength -1: exactly -1, 0 or 1 by the first differing byte taken as unsigned; a proper
//   prefix is the smaller.  maxLength >= 0: the value of strncmp(left, right, maxLength).
//     "abc", "abd" => -1        "abd", "abc" => 1        "", "a" => -1
//
// Otherwise both strings are walked step by step. A step compares one character of each string;
// with ignoreSpaces a space on the left and/or right is skipped instead (one on each side at most,
// counted as one step). The walk stops at the end of either string, after maxLength steps, or at a
// differing character (that step not counted). The result is then 0 if maxLength steps were
// taken, else 1 if the left string has characters left, else -1 if the right one has, else 0.
// So 1 means "differs or left is longer" and -1 only "left ran out first".
//     "abc", "ABD", ignoreCase => 1          "ABD", "abc", ignoreCase => 1
//     "ab", "abc", ignoreCase => -1          "txta", "TXTA5", ignoreCase, 3 => 0
//     "Hello World", "helloworld", both options => 0
//     " a b ", "ab", ignoreSpaces => 1  (the trailing space is met after "ab" ended)
// maxLength 0 always gives 0; two empty strings give 0.
int CompareText(const char* left, const char* right, bool ignoreSpaces, bool ignoreCase,
                int maxLength);

// CompareIgnoringSpaces: CompareText(left, right, true, ignoreCase, maxLength).
int CompareIgnoringSpaces(const char* left, const char* right, bool ignoreCase, int maxLength);

// CompareStrings: CompareText(left, right, false, ignoreCase, maxLength). A std::string operand is
// read through c_str(), so an embedded NUL ends it there.
//     "ABC", "abc", ignoreCase => 0          "abcX", "ABCY", ignoreCase, 3 => 0
int CompareStrings(const char* left, const char* right, bool ignoreCase, int maxLength);
// CompareStrings with a std::string on the right, read up to its first NUL.
int CompareStrings(const char* left, const std::string& right, bool ignoreCase, int maxLength);
// CompareStrings with a std::string on the left, read up to its first NUL.
int CompareStrings(const std::string& left, const char* right, bool ignoreCase, int maxLength);
// CompareStrings of two std::strings, each read up to its first NUL.
int CompareStrings(const std::string& left, const std::string& right, bool ignoreCase,
                   int maxLength);

// StartsWith: true when the first characters of text equal prefix (folded with ignoreCase); false
// when text is shorter. An empty prefix always matches.
//     "Makefile", "make", ignoreCase => true       "Makefile", "make" => false
//     "ab", "abc" => false                          "x", "" => true
bool StartsWith(const char* text, const char* prefix, bool ignoreCase);

// EndsWith: true when the last characters of text equal suffix (folded with ignoreCase); false
// when text is shorter. An empty suffix always matches.
//     "report.TXT", ".txt", ignoreCase => true     "a", "ba" => false
bool EndsWith(const char* text, const char* suffix, bool ignoreCase);

// StripSuffix: text without suffix when text is strictly longer and ends with exactly those bytes
// (case and embedded NULs counting); otherwise an unchanged copy of text.
//     "file.txt", ".txt" => "file"     ".txt", ".txt" => ".txt"     "file.TXT", ".txt" =>
//     "file.TXT"
std::string StripSuffix(const std::string& text, const std::string& suffix);

// IsStringLess, IsStringGreater: the standard string ordering over the whole values (bytes taken
// as unsigned, a proper prefix first): left orders before, respectively after, right.
bool IsStringLess(const std::string& left, const std::string& right);
// IsStringGreater: IsStringLess(right, left); false for equal strings.
bool IsStringGreater(const std::string& left, const std::string& right);
