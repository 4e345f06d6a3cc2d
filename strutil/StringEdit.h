// In-place edits of byte strings and case conversion.
//
// Searches cover the whole length of the string, embedded NUL bytes included. Every edit runs in
// one pass over the text. Case mapping is the C library's tolower/toupper in the current locale,
// each byte passed as an unsigned value; in the default locale only A to Z and a to z change.
#pragma once

#include <string>

// ReplaceChar: overwrites every occurrence of `from` in text with `to`; the length never changes.
//     "a.b.c", '.', '/' => "a/b/c"
void ReplaceChar(std::string& text, char from, char to);

// ReplaceSubstring: replaces the first occurrence of `search` in text (every occurrence with
// replaceAll) by `replacement`, or erases it when `replacement` is empty. Occurrences are taken
// left to right without overlapping, and the text a replacement inserts is never searched again.
// Returns true when at least one occurrence was replaced or erased; false, with text unchanged,
// when there was none or text or search is empty.
//     "aaa", "a" -> "aa", all   => "aaaaaa"       "aaa", "a" -> "aa", first => "aaaa"
//     "aabb", "ab" erased, all => "ab"  (the "ab" formed across the erased spot begins before the
//                                        resume point and is left alone)
bool ReplaceSubstring(std::string& text, const std::string& search, const std::string& replacement,
                      bool replaceAll);

// ReplaceAnyOf: replaces every byte of text that is one of the bytes of `characters` by the whole
// of `replacement`, or erases it when `replacement` is empty. Inserted text is never replaced in
// turn. An empty text or empty `characters` leaves text unchanged.
//     "a-b_c", "-_", " " => "a b c"      "a-b_c", "-_", "" => "abc"      "a", "a", "ba" => "ba"
void ReplaceAnyOf(std::string& text, const std::string& characters, const std::string& replacement);

// ToLowerCase, ToUpperCase: a copy of text with every letter mapped to lower (upper) case.
//     "abc-1" => "ABC-1" (upper)
std::string ToLowerCase(const std::string& text);
// ToUpperCase: a copy of text with every letter in upper case.
std::string ToUpperCase(const std::string& text);

// MakeLowerCase, MakeUpperCase: the same mappings applied to text in place.
//     "MiXeD" => "mixed" (lower)
void MakeLowerCase(std::string& text);
// MakeUpperCase: every letter of text put in upper case, in place.
void MakeUpperCase(std::string& text);
