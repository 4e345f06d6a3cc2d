#include "StringCompare.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <string>

using namespace std::string_literals;

namespace {

enum class Entry { kText, kIgnoringSpaces, kStrings };

struct CCompareCase {
  Entry entry;
  const char* left;
  const char* right;
  bool ignoreSpaces;  // only read for kText
  bool ignoreCase;
  int maxLength;
  int expected;
};

int Run(const CCompareCase& c) {
  switch (c.entry) {
    case Entry::kText:
      return CompareText(c.left, c.right, c.ignoreSpaces, c.ignoreCase, c.maxLength);
    case Entry::kIgnoringSpaces:
      return CompareIgnoringSpaces(c.left, c.right, c.ignoreCase, c.maxLength);
    case Entry::kStrings:
      return CompareStrings(c.left, c.right, c.ignoreCase, c.maxLength);
  }
  return 99;
}

void ExpectAll(std::initializer_list<CCompareCase> cases) {
  for (const CCompareCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "'" << c.left << "' vs '" << c.right << "' spaces=" << c.ignoreSpaces
                 << " case=" << c.ignoreCase << " max=" << c.maxLength);
    EXPECT_EQ(Run(c), c.expected);
  }
}

constexpr Entry kText = Entry::kText;
constexpr Entry kSpaces = Entry::kIgnoringSpaces;
constexpr Entry kStrings = Entry::kStrings;

// Set by the build for the sanitizer builds.
constexpr bool kSanitized = STRUTIL_SANITIZED != 0;

}  // namespace

TEST(CompareText, DocumentedCases) {
  ExpectAll({
      {kText, "abc", "abd", false, false, -1, -1},
      {kText, "abd", "abc", false, false, -1, 1},
      {kText, "", "a", false, false, -1, -1},
      {kStrings, "abc", "ABD", false, true, -1, 1},
      {kStrings, "ABD", "abc", false, true, -1, 1},
      {kStrings, "ABC", "abc", false, true, -1, 0},
      {kStrings, "ab", "abc", false, true, -1, -1},
      {kStrings, "abc", "ab", false, true, -1, 1},
      {kStrings, "abcX", "ABCY", false, true, 3, 0},
      {kStrings, "txta", "TXTA5", false, true, 3, 0},
      {kStrings, "ab", "abc", false, true, 10, -1},
      {kText, "Hello World", "helloworld", true, true, -1, 0},
      {kSpaces, " a b ", "ab", true, false, -1, 1},
      {kSpaces, "ab", " ab", true, false, -1, 0},
      {kSpaces, "   ", "", true, false, -1, 1},
      {kSpaces, "a bX", "abY", true, false, 3, 0},
  });
}

TEST(CompareText, MaxLengthZeroIsAlwaysEqual) {
  for (Entry entry : {kText, kSpaces, kStrings}) {
    for (bool ignoreCase : {false, true}) {
      ExpectAll({
          {entry, "abc", "xyz", true, ignoreCase, 0, 0},
          {entry, "", "a", true, ignoreCase, 0, 0},
          {entry, "a", "", false, ignoreCase, 0, 0},
          {entry, " ", "x", true, ignoreCase, 0, 0},
      });
    }
  }
}

// Without options and without a limit the answer is an ordering by unsigned bytes, exactly -1/0/1.
TEST(CompareText, PlainUnlimitedIsUnsignedThreeWay) {
  ExpectAll({
      {kText, "a", "z", false, false, -1, -1},  // not the byte difference -25
      {kText, "z", "a", false, false, -1, 1},
      {kText, "\xE9", "a", false, false, -1, 1},  // 0xE9 is above 'a' as an unsigned byte
      {kText, "a", "\xE9", false, false, -1, -1},
      {kText, "ab", "a", false, false, -1, 1},
      {kText, "", "", false, false, -1, 0},
      {kText, "same", "same", false, false, -1, 0},
      {kText, "a", "z", false, false, -7, -1},  // a limit below -1 means no limit
  });
}

TEST(CompareText, PlainLimitedHasTheSignOfBoundedComparison) {
  struct {
    const char* left;
    const char* right;
    int maxLength;
    int sign;
  } cases[] = {
      {"abc", "abd", 2, 0}, {"abc", "abd", 3, -1}, {"abd", "abc", 3, 1},
      {"\xE9", "a", 1, 1},  {"ab", "ab", 10, 0},   {"ab", "abc", 10, -1},
      {"abc", "ab", 3, 1},  {"", "", 5, 0},        {"", "x", 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << " vs " << c.right << " max=" << c.maxLength);
    const int result = CompareText(c.left, c.right, false, false, c.maxLength);
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
  }
}

// The walk answers 1 at any difference, whichever byte is greater, and -1 only when the left
// string ran out first; the limit counts steps and wins when reached.
TEST(CompareText, WalkResultsAreNotAnOrdering) {
  ExpectAll({
      {kStrings, "a", "b", false, true, -1, 1},
      {kStrings, "b", "a", false, true, -1, 1},
      {kStrings, "", "", false, true, -1, 0},
      {kStrings, "", "a", false, true, -1, -1},
      {kStrings, "a", "", false, true, -1, 1},
      {kStrings, "abc", "ABC", false, true, 10, 0},  // limit beyond both strings
      {kStrings, "ab", "abc", false, true, 2, 0},    // limit reached as the left string ends
      {kStrings, "ab", "abc", false, true, 3, -1},
      {kStrings, "ab", "abc", false, true, -2, -1},  // below -1: no limit
      {kText, "abc", "abd", true, false, -1, 1},     // spaces alone also take the walk
  });
}

// Only A to Z fold in the default locale; other bytes, above 0x7F included, stand for themselves.
TEST(CompareText, HighBytesFoldToThemselves) {
  ExpectAll({
      {kStrings, "\xE9", "\xC9", false, true, -1, 1},
      {kStrings, "\xC9", "\xE9", false, true, -1, 1},
      {kStrings, "X\xE9y", "x\xE9Y", false, true, -1, 0},
      {kStrings, "\xFF", "\xFF", false, true, -1, 0},
      {kStrings, "\xFF", "\x7F", false, true, -1, 1},
  });
}

// The whole-string case-folding comparison answers what folding each byte with tolower gives, for
// every pair of bytes, in each locale of the list that the system has: equal, differing (1
// whichever byte is greater), the left string ending first, the right one ending first. Most of
// them fold otherwise than A to Z alone (Turkish keeps 'I' apart from 'i'; the single-byte ones
// fold letters above 0x7F too), which is where a comparison folding on its own would go wrong.
class CCaseFoldingLocaleTest : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { m_Saved = std::setlocale(LC_CTYPE, nullptr); }
  void TearDown() override { std::setlocale(LC_CTYPE, m_Saved.c_str()); }

 private:
  std::string m_Saved;
};

TEST_P(CCaseFoldingLocaleTest, WholeComparisonFollowsTolower) {
  if (std::setlocale(LC_CTYPE, GetParam()) == nullptr) {
    GTEST_SKIP() << "locale not installed";
  }
  bool foldsAtoZAlone = true;
  for (int c = 0; c < 256; ++c) {
    foldsAtoZAlone = foldsAtoZAlone && std::tolower(c) == (c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  if (kSanitized && !foldsAtoZAlone) {
    GTEST_SKIP() << "the sanitizers put their own strcasecmp, folding A to Z alone, in place of "
                    "the C library's";
  }

  // Counted, and only the first one shown: a wrong fold would fail thousands of pairs.
  int mismatches = 0;
  testing::Message first;
  const auto check = [&](const std::string& left, const std::string& right, int expected) {
    const int result = CompareStrings(left, right, true, -1);
    if (result != expected && mismatches++ == 0) {
      first << testing::PrintToString(left) << " vs " << testing::PrintToString(right) << " gave "
            << result << ", not " << expected;
    }
  };
  for (int a = 1; a < 256; ++a) {
    for (int b = 1; b < 256; ++b) {
      const bool same = std::tolower(a) == std::tolower(b);
      const std::string left(1, static_cast<char>(a));
      const std::string right(1, static_cast<char>(b));
      check(left, right, same ? 0 : 1);
      check("k" + left, "K" + right + "q", same ? -1 : 1);
      check(left + "Q", right, 1);  // the right string ends first, or the bytes differ
    }
  }
  EXPECT_EQ(mismatches, 0) << first;
}

INSTANTIATE_TEST_SUITE_P(Locales, CCaseFoldingLocaleTest,
                         testing::Values("C", "C.UTF-8", "tr_TR.UTF-8", "en_US.ISO-8859-1",
                                         "Turkish_Turkey.1254"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

TEST(CompareText, SpaceSkippingSteps) {
  ExpectAll({
      // One space on one side is one step; the other side stays.
      {kSpaces, "a  b", "ab", true, false, -1, 0},
      {kSpaces, "  x", "y", true, false, 2, 0},
      {kSpaces, "  x", "y", true, false, 3, 1},
      // A space on both sides skips one on each side in one step.
      {kSpaces, " a", " b", true, false, 1, 0},
      {kSpaces, " a", " b", true, false, 2, 1},
      {kSpaces, "a b", "a  b", true, false, -1, 0},
      {kSpaces, "a ", "ab", true, false, -1, -1},  // the skip ends the left string
      // Spaces met after the other string has ended count as characters.
      {kSpaces, "ab", "ab ", true, false, -1, -1},
      {kSpaces, "", " ", true, false, -1, -1},
      {kSpaces, "", "", true, false, -1, 0},
      // Only the byte 0x20 is skipped.
      {kSpaces, "a\tb", "ab", true, false, -1, 1},
      {kSpaces, "A B", "ab", true, true, -1, 0},
      {kSpaces, "A B", "ab", true, false, -1, 1},
  });
}

TEST(CompareStrings, AllOverloadsAgreeAndStopAtNul) {
  const std::string withNul = "ab\0x"s;
  const std::string plain = "AB";
  for (bool ignoreCase : {false, true}) {
    SCOPED_TRACE(ignoreCase);
    const int expected = ignoreCase ? 0 : 1;  // "ab" against "AB": equal only when folded
    EXPECT_EQ(CompareStrings(withNul.c_str(), plain.c_str(), ignoreCase, -1), expected);
    EXPECT_EQ(CompareStrings(withNul.c_str(), plain, ignoreCase, -1), expected);
    EXPECT_EQ(CompareStrings(withNul, plain.c_str(), ignoreCase, -1), expected);
    EXPECT_EQ(CompareStrings(withNul, plain, ignoreCase, -1), expected);
  }
  EXPECT_EQ(CompareStrings("ab\0x"s, "ab\0y"s, false, -1), 0);
  EXPECT_EQ(CompareStrings("ab\0x"s, "ab\0y"s, false, 4), 0);
  EXPECT_EQ(CompareStrings(std::string(), "", true, -1), 0);
  EXPECT_EQ(CompareStrings(std::string(), std::string("a"), true, -1), -1);
}

TEST(StartsWithEndsWith, Cases) {
  struct {
    const char* text;
    const char* pattern;
    bool ignoreCase;
    bool starts;
    bool ends;
  } cases[] = {
      {"Makefile", "make", true, true, false},
      {"Makefile", "make", false, false, false},
      {"ab", "abc", true, false, false},
      {"", "", false, true, true},
      {"x", "", false, true, true},
      {"", "a", true, false, false},
      {"report.TXT", ".txt", true, false, true},
      {"report.TXT", ".txt", false, false, false},
      {"a", "ba", true, false, false},
      {"abab", "ab", false, true, true},
      {"\xE9t\xE9", "\xC9", true, false, false},
      {"\xE9t\xE9", "\xE9", false, true, true},
      {"ab c", "abc", true, false, false},  // spaces are never skipped here
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "'" << c.text << "' / '" << c.pattern << "' case=" << c.ignoreCase);
    EXPECT_EQ(StartsWith(c.text, c.pattern, c.ignoreCase), c.starts);
    EXPECT_EQ(EndsWith(c.text, c.pattern, c.ignoreCase), c.ends);
  }
}

TEST(StripSuffix, Cases) {
  struct {
    std::string text;
    std::string suffix;
    std::string expected;
  } cases[] = {
      {"file.txt", ".txt", "file"},
      {".txt", ".txt", ".txt"},
      {"file.TXT", ".txt", "file.TXT"},
      {"file.txt", "", "file.txt"},
      {"", "", ""},
      {"", ".txt", ""},
      {"txt", "file.txt", "txt"},
      {"a\0b"s, "\0b"s, "a"},
      {"a\0b"s, "b", "a\0"s},
      {"a\0b"s, "xb", "a\0b"s},  // a NUL does not end the comparison
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' - '" << c.suffix << "'");
    EXPECT_EQ(StripSuffix(c.text, c.suffix), c.expected);
  }
}

TEST(IsStringLessGreater, WholeValuesByUnsignedBytes) {
  struct {
    std::string left;
    std::string right;
    int order;  // -1 less, 0 equal, 1 greater
  } cases[] = {
      {"a", "b", -1},    {"ab", "abc", -1},      {"", "", 0},
      {"", "a", -1},     {"a", "\xE9", -1},      {"B", "a", -1},
      {"a\0b"s, "a", 1}, {"a\0a"s, "a\0b"s, -1}, {"a\0b"s, "a\0b"s, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.left << "' vs '" << c.right << "'");
    EXPECT_EQ(IsStringLess(c.left, c.right), c.order < 0);
    EXPECT_EQ(IsStringGreater(c.left, c.right), c.order > 0);
    EXPECT_EQ(IsStringLess(c.right, c.left), c.order > 0);
  }
}
