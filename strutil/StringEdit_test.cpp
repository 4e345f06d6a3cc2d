/*
 * Exercises the string edits and case conversions against tables of exact results, then runs the
 * two rebuilding edits on large inputs. The table tests give each in-place edit a copy of the
 * row's text, so the row stays intact for the trace and later checks. Texts with embedded NUL
 * bytes carry the s suffix, because a plain literal would be cut at its first NUL when it became a
 * string.
 */
#include "StringEdit.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

TEST(ReplaceChar, WholeLengthIncludingNul) {
  struct {
    std::string text;
    char from;
    char to;
    std::string expected;
  } cases[] = {
      {"a.b.c", '.', '/', "a/b/c"},      {"", '.', '/', ""},
      {"abc", 'x', 'y', "abc"},          {"a.b", '.', '.', "a.b"},
      {"a\0b\0"s, '\0', '-', "a-b-"},    {"a.b\0.c"s, '.', '\0', "a\0b\0\0c"s},
      {"\xE9x\xE9", '\xE9', 'e', "exe"},
  };
  for (const auto& c : cases) {
    // The two characters are printed as numbers because a NUL or a byte above 0x7F would be
    // unreadable in the trace; '\xE9' shows as -23 where char is signed.
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' " << int(c.from) << "->" << int(c.to));
    std::string text = c.text;
    ReplaceChar(text, c.from, c.to);
    EXPECT_EQ(text, c.expected);
  }
}

// The rows pin down where the search goes on after a match. In "aaa" with "aa" -> "a", the match
// at 0 makes the search resume at 2, where a single 'a' is left, so the result is "aa"; searching
// the inserted text again would shrink it to "a".
TEST(ReplaceSubstring, ResumeRules) {
  struct {
    std::string text;
    std::string search;
    std::string replacement;
    bool replaceAll;
    std::string expected;
    bool replaced;
  } cases[] = {
      {"aaa", "a", "aa", true, "aaaaaa", true},
      {"aaa", "a", "aa", false, "aaaa", true},
      {"abc", "x", "y", true, "abc", false},
      {"", "a", "b", true, "", false},
      {"abc", "", "b", true, "abc", false},
      // Erasing resumes at the erased position: the "ab" formed across it begins before it.
      {"aabb", "ab", "", true, "ab", true},
      {"aaa", "aa", "", true, "a", true},
      {"aaa", "aa", "a", true, "aa", true},  // no overlap, inserted text not searched
      {"abab", "ab", "", true, "", true},
      {"abab", "ab", "", false, "ab", true},
      {"xabyab", "ab", "-", true, "x-y-", true},
      {"ab", "ab", "", true, "", true},
      {"abc", "abcd", "", true, "abc", false},
      {"a\0b\0b"s, "\0b"s, "c", true, "acc", true},
      {"a\0b"s, "b", "", true, "a\0"s, true},
      {"\xE9\xE9", "\xE9", "e", true, "ee", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' '" << c.search << "' -> '"
                                    << c.replacement << "' all=" << c.replaceAll);
    std::string text = c.text;
    // Rows that expect false repeat their input as the expected text, so an edit that reports no
    // match must also leave the text alone.
    EXPECT_EQ(ReplaceSubstring(text, c.search, c.replacement, c.replaceAll), c.replaced);
    EXPECT_EQ(text, c.expected);
  }
}

// The characters act as a set, not a sequence: with "-_" either byte matches by itself, so "a-b_c"
// holds two matches although "-_" never occurs in it.
TEST(ReplaceAnyOf, ResumeRules) {
  struct {
    std::string text;
    std::string characters;
    std::string replacement;
    std::string expected;
  } cases[] = {
      {"a-b_c", "-_", " ", "a b c"},
      {"a-b_c", "-_", "", "abc"},
      {"a", "a", "ba", "ba"},  // the inserted 'a' is not replaced in turn
      {"aaa", "a", "aa", "aaaaaa"},
      {"--", "-", "", ""},
      {"abc", "", "x", "abc"},
      {"", "a", "x", ""},
      {"abc", "xyz", "-", "abc"},
      {"a\0b"s, "\0"s, "-", "a-b"},  // NUL bytes count in the text and in the set
      {"a\0b"s, "b\0"s, "", "a"},
      {"\xE9t\xE9", "\xE9", "e", "ete"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "'" << c.text << "' [" << c.characters << "] -> '" << c.replacement << "'");
    std::string text = c.text;
    ReplaceAnyOf(text, c.characters, c.replacement);
    EXPECT_EQ(text, c.expected);
  }
}

// Many occurrences in a large text: the one-pass build keeps every byte between occurrences in
// place, and an erase never lets an occurrence formed across the erased spot be found.
TEST(ReplaceSubstring, LargeTextManyOccurrences) {
  std::string text;
  std::string expectedErased;
  std::string expectedReplaced;
  for (int i = 0; i < 200000; ++i) {
    // Fillers are the numbers 0 to 96, one or two digits long, so matches fall at uneven distances
    // and no filler contains '<' or '>'.
    const std::string filler = std::to_string(i % 97);
    text += filler + "<>";
    expectedErased += filler;
    expectedReplaced += filler + "[<>]";
  }
  std::string erased = text;
  EXPECT_TRUE(ReplaceSubstring(erased, "<>", "", true));
  EXPECT_EQ(erased, expectedErased);
  std::string replaced = text;
  // The replacement contains the search text, so an edit that scanned its own output would wrap
  // the same pair again and again.
  EXPECT_TRUE(ReplaceSubstring(replaced, "<>", "[<>]", true));
  EXPECT_EQ(replaced, expectedReplaced);

  std::string anyOf = text;
  // Removes '<' and '>' as separate bytes; since they occur only in pairs, the result must equal
  // that of erasing "<>".
  ReplaceAnyOf(anyOf, "<>", "");
  EXPECT_EQ(anyOf, expectedErased);

  const std::size_t half = 500000;
  // The only "ab" in this text is at the junction of the two halves. Erasing it forms a new one at
  // the same place, which must stay, so exactly one byte goes from each half; repeated erasing
  // would empty the string.
  std::string nested = std::string(half, 'a') + std::string(half, 'b');
  EXPECT_TRUE(ReplaceSubstring(nested, "ab", "", true));
  EXPECT_EQ(nested, std::string(half - 1, 'a') + std::string(half - 1, 'b'));
}

// No locale is set here, so the expectations hold for the default one, where only the 26 basic
// letters change.
TEST(CaseConversion, LettersOnly) {
  struct {
    std::string text;
    std::string lower;
    std::string upper;
  } cases[] = {
      {"abc-1", "abc-1", "ABC-1"},
      {"MiXeD", "mixed", "MIXED"},
      {"", "", ""},
      {"\xE9\xC9z", "\xE9\xC9z", "\xE9\xC9Z"},  // bytes above 0x7F are left alone
      {"A\0b"s, "a\0b"s, "A\0B"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ToLowerCase(c.text), c.lower);
    EXPECT_EQ(ToUpperCase(c.text), c.upper);
    std::string lower = c.text;
    MakeLowerCase(lower);
    EXPECT_EQ(lower, c.lower);
    std::string upper = c.text;
    MakeUpperCase(upper);
    EXPECT_EQ(upper, c.upper);
  }
}
