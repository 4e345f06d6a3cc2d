// libFuzzer target for the string library: every operation is run on the fuzzer's bytes and its
// answer compared with a small reference model written out below, step by step as the operation
// is defined (in-place edits done literally with find/replace/erase, the comparison walk with two
// indices). The library is free to be clever; the models are kept deliberately naive so that they
// are obviously right. Any difference aborts with both answers printed.

#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzReport.h"
#include "StringCompare.h"
#include "StringConvert.h"
#include "StringEdit.h"
#include "StringParse.h"
#include "StringSplit.h"

namespace {

// Finding must not return either, because leaving a [[noreturn]] function by returning is
// undefined. Callers count on this: CheckDoubles indexes its values right after a size check that
// ends here.
[[noreturn]] void Mismatch(const char* what, const std::string& detail) {
  Finding("MISMATCH in", what, detail);
}

// Both values are evaluated again when the message is built, so the arguments must have no side
// effects. Operations that edit in place are therefore run first and only their results passed in.
// The do/while shell makes the macro a single statement, and the compared type needs a Show
// overload.
#define EXPECT_SAME(what, actual, expected, detail)                                            \
  do {                                                                                         \
    if (!((actual) == (expected))) {                                                           \
      Mismatch(what,                                                                           \
               std::string(detail) + " got " + Show(actual) + ", expected " + Show(expected)); \
    }                                                                                          \
  } while (false)

std::string Show(const std::string& s) {
  return Quote(s);
}
// A bare char pointer would land in this overload, since pointer to bool is a built-in conversion
// and beats the one to std::string. Pass std::string values to Show.
std::string Show(bool b) {
  return b ? "true" : "false";
}
// A std::size_t would be ambiguous between this and the bool overload, which is why callers cast
// sizes and indices to int.
std::string Show(int i) {
  return std::to_string(i);
}
std::string Show(const std::vector<std::string>& pieces) {
  std::string out = "{";
  for (const std::string& piece : pieces) {
    out += Quote(piece) + " ";
  }
  return out + "}";
}

// ---- Reference models ------------------------------------------------------------------------

int Lower(char c) {
  // std::tolower is defined only for unsigned char values and EOF, so a negative char has to be
  // converted first.
  return std::tolower(static_cast<unsigned char>(c));
}

// The comparison as its definition walks it: a plain byte comparison (or strncmp's sign) without
// options, otherwise a step counter over two positions.
int ModelCompareText(const char* left, const char* right, bool ignoreSpaces, bool ignoreCase,
                     int maxLength) {
  // Building from the pointers cuts each side at its first NUL. Neither string then holds a zero
  // byte, and 0 can stand for "past the end" below.
  const std::string l(left);
  const std::string r(right);
  if (maxLength < -1) {
    maxLength = -1;  // the library's documented reading of a limit below -1
  }
  if (!ignoreSpaces && !ignoreCase) {
    const std::size_t limit = maxLength == -1 ? SIZE_MAX : static_cast<std::size_t>(maxLength);
    for (std::size_t i = 0; i < limit; ++i) {
      // Reading 0 past the end makes the shorter string sort first: "ab" against "abc" compares 0
      // with 'c' at index 2 and gives -1. The unsigned conversion puts bytes from 0x80 up after
      // ASCII.
      const unsigned a = i < l.size() ? static_cast<unsigned char>(l[i]) : 0;
      const unsigned b = i < r.size() ? static_cast<unsigned char>(r[i]) : 0;
      if (a != b) {
        return a < b ? -1 : 1;
      }
      // Equal and zero means both strings ended together. This also stops the loop when the limit
      // is SIZE_MAX.
      if (a == 0) {
        return 0;
      }
    }
    return 0;
  }
  std::size_t i = 0;
  std::size_t j = 0;
  int steps = 0;
  while (true) {
    if (i >= l.size() || j >= r.size()) {
      break;
    }
    // The limit counts steps, not characters: a step may consume a character from both sides or a
    // space from just one.
    if (maxLength != -1 && steps == maxLength) {
      break;
    }
    // A step skips at most one space per side. For "a b" against "ab", step 1 matches 'a', step 2
    // skips the left space alone, and step 3 matches 'b', so both run out after three steps and
    // the result is 0.
    if (ignoreSpaces) {
      const bool leftWasSpace = l[i] == ' ';
      if (leftWasSpace) {
        ++i;
      }
      // The left index may have just reached the end. Both space branches therefore continue, so
      // that the bounds are tested again before l[i] is read.
      if (r[j] == ' ') {
        ++j;
        ++steps;
        continue;
      }
      if (leftWasSpace) {
        ++steps;
        continue;
      }
    }
    const bool same = ignoreCase ? Lower(l[i]) == Lower(r[j]) : l[i] == r[j];
    if (!same) {
      break;
    }
    ++i;
    ++j;
    ++steps;
  }
  // This has to come before the length tests. With a limit of 2, "ab" against "abc" leaves the
  // loop because the left side ended, yet the two steps are used up and the answer is 0, not -1.
  if (maxLength != -1 && steps == maxLength) {
    return 0;
  }
  // A mismatch leaves both indices inside their strings, so it gives 1 whichever byte is larger.
  // The result is -1 only when the left side ran out first; leftover trailing spaces count as
  // remaining text.
  if (i < l.size()) {
    return 1;
  }
  if (j < r.size()) {
    return -1;
  }
  return 0;
}

int Sign(int value) {
  return (value > 0) - (value < 0);
}

bool ModelReplaceSubstring(std::string& text, const std::string& search,
                           const std::string& replacement, bool replaceAll) {
  // An empty search matches at every position, and with an empty replacement the loop below would
  // never advance.
  if (text.empty() || search.empty()) {
    return false;
  }
  bool any = false;
  std::size_t from = 0;
  std::size_t at;
  while ((at = text.find(search, from)) != std::string::npos) {
    any = true;
    if (replacement.empty()) {
      text.erase(at, search.size());
      // The search resumes at the gap and does not step back. Removing "ab" from "aabb" leaves
      // "ab", because the newly joined match starts before this position.
      from = at;
    } else {
      text.replace(at, search.size(), replacement);
      // Skipping the inserted text keeps it from being searched again; replacing "a" by "aa" would
      // otherwise never end.
      from = at + replacement.size();
    }
    if (!replaceAll) {
      break;
    }
  }
  return any;
}

void ModelReplaceAnyOf(std::string& text, const std::string& characters,
                       const std::string& replacement) {
  if (text.empty() || characters.empty()) {
    return;
  }
  std::size_t at = 0;
  while ((at = text.find_first_of(characters, at)) != std::string::npos) {
    if (replacement.empty()) {
      // The next byte has moved into this position, so the index stays put and runs of listed
      // characters are all removed.
      text.erase(at, 1);
    } else {
      text.replace(at, 1, replacement);
      at += replacement.size();
    }
  }
}

std::vector<std::string> ModelSplit(const std::string& text, const std::string& delimiters) {
  // Starting with one empty piece makes the count one more than the number of delimiters found:
  // ",a," at "," gives "", "a" and "", and an empty text gives one empty piece.
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (delimiters.find(c) != std::string::npos) {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

// This is a test of characters, not of value. A lone "-" passes, and with allowRoman so do
// mixtures such as "1X"; a minus is accepted only at index 0.
bool ModelIsInteger(const std::string& text, bool allowRoman) {
  if (text.empty()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit = c >= '0' && c <= '9';
    const bool roman = allowRoman && (c == 'I' || c == 'V' || c == 'X');
    if (!(digit || roman || (i == 0 && c == '-'))) {
      return false;
    }
  }
  return true;
}

// Decimal text in range of int gives its value; the ten numerals give theirs with allowRoman.
bool ModelParseInteger(const std::string& text, int& value, bool allowRoman) {
  // Roman digits are refused here whatever the caller allows, so the loop can subtract '0' from
  // each character. A lone "-" has no digits to add and yields 0.
  if (ModelIsInteger(text, false)) {
    const bool negative = text[0] == '-';
    long long magnitude = 0;
    for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) {
      magnitude = magnitude * 10 + (text[i] - '0');
      // Stopping early keeps long digit strings from overflowing long long. It is only a coarse
      // bound; the exact range test follows, and leading zeros never trigger it.
      if (magnitude > 1LL << 32) {
        return false;
      }
    }
    // The sign is applied in the wider type, so "-2147483648" is accepted while "2147483648" is
    // refused.
    const long long signedValue = negative ? -magnitude : magnitude;
    if (signedValue < INT_MIN || signedValue > INT_MAX) {
      return false;
    }
    value = static_cast<int>(signedValue);
    return true;
  }
  static const char* const numerals[] = {"I",  "II",  "III",  "IV", "V",
                                         "VI", "VII", "VIII", "IX", "X"};
  // Only an exact match counts: "XI" and "IIII" pass ModelIsInteger with allowRoman but fail here.
  // On every failure value is left untouched.
  if (allowRoman) {
    for (int i = 0; i < 10; ++i) {
      if (text == numerals[i]) {
        value = i + 1;
        return true;
      }
    }
  }
  return false;
}

// Points may appear anywhere and more than once, so "1.2.3" and "." both pass.
bool ModelIsRealNumber(const std::string& text) {
  if (text.empty()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || c == '.' || (i == 0 && c == '-'))) {
      return false;
    }
  }
  return true;
}

bool ModelParseBool(const std::string& text) {
  std::string word(text.c_str());  // read up to the first NUL
  for (char& c : word) {
    c = static_cast<char>(Lower(c));
  }
  if (word == "true") {
    return true;
  }
  if (word == "false") {
    return false;
  }
  // Anything not recognised is true, so "no" gives true. This test uses the whole text rather than
  // the cut word: "0" followed by a NUL and more bytes is true, whereas "False" followed by the
  // same is false.
  return text != "0" && text != "0.0";
}

char ModelByteOf(double value) {
  // NaN needs its own test because it fails both comparisons. The bounds are -2^63 inclusive and
  // 2^63 exclusive, the range of a signed 64-bit integer, and they also catch the infinities.
  if (std::isnan(value) || value < -9223372036854775808.0 || value >= 9223372036854775808.0) {
    return '\0';
  }
  const double truncated = std::trunc(value);
  // The low eight bits of the integer, taken from the double itself: fmod keeps the sign, so
  // a negative remainder is moved into 0..255.
  double low = std::fmod(truncated, 256.0);
  // For example, -1.5 truncates to -1, fmod leaves -1, and adding 256 gives byte 255; 300.7
  // truncates to 300 and gives 44. The conversion to unsigned char is then always in range.
  if (low < 0) {
    low += 256.0;
  }
  return static_cast<char>(static_cast<unsigned char>(low));
}

// ---- Checks, one per operation family --------------------------------------------------------

void CheckCompare(FuzzedDataProvider& data) {
  // The order of the Consume calls decides how an input's bytes are interpreted, so reordering
  // them changes what saved inputs test.
  const std::string left = data.ConsumeRandomLengthString(64);
  const std::string right = data.ConsumeRandomLengthString(64);
  const bool ignoreSpaces = data.ConsumeBool();
  const bool ignoreCase = data.ConsumeBool();
  // The range covers limits below -1, no limit at all, zero, and limits beyond the longest string
  // of 64.
  const int maxLength = data.ConsumeIntegralInRange<int>(-3, 70);
  const std::string detail = Quote(left) + " vs " + Quote(right) + " spaces=" + Show(ignoreSpaces) +
                             " case=" + Show(ignoreCase) + " max=" + Show(maxLength);

  const int actual = CompareText(left.c_str(), right.c_str(), ignoreSpaces, ignoreCase, maxLength);
  const int expected =
      ModelCompareText(left.c_str(), right.c_str(), ignoreSpaces, ignoreCase, maxLength);
  if (!ignoreSpaces && !ignoreCase && maxLength >= 0) {
    // strncmp promises only the sign.
    EXPECT_SAME("CompareText", Sign(actual), expected, detail);
  } else {
    EXPECT_SAME("CompareText", actual, expected, detail);
  }

  // The expected side is the library's own CompareText with spaces ignored, so this checks that
  // the two agree, not that either matches the model.
  EXPECT_SAME("CompareIgnoringSpaces",
              CompareIgnoringSpaces(left.c_str(), right.c_str(), ignoreCase, maxLength),
              CompareText(left.c_str(), right.c_str(), true, ignoreCase, maxLength), detail);
  const int strings = CompareText(left.c_str(), right.c_str(), false, ignoreCase, maxLength);
  EXPECT_SAME("CompareStrings(char*, char*)",
              CompareStrings(left.c_str(), right.c_str(), ignoreCase, maxLength), strings, detail);
  // The expected value came from the C strings, so the overloads taking std::string must also stop
  // at an embedded NUL.
  EXPECT_SAME("CompareStrings(char*, string)",
              CompareStrings(left.c_str(), right, ignoreCase, maxLength), strings, detail);
  EXPECT_SAME("CompareStrings(string, char*)",
              CompareStrings(left, right.c_str(), ignoreCase, maxLength), strings, detail);
  EXPECT_SAME("CompareStrings(string, string)", CompareStrings(left, right, ignoreCase, maxLength),
              strings, detail);

  // Prefix and suffix tests on the NUL-terminated views.
  const std::string text(left.c_str());
  const std::string pattern(right.c_str());
  const auto fold = [ignoreCase](std::string s) {
    if (ignoreCase) {
      for (char& c : s) {
        c = static_cast<char>(Lower(c));
      }
    }
    return s;
  };
  const bool starts =
      text.size() >= pattern.size() && fold(text.substr(0, pattern.size())) == fold(pattern);
  // The size test must come first: without it the subtraction would wrap and substr would throw.
  // An empty pattern matches every text.
  const bool ends = text.size() >= pattern.size() &&
                    fold(text.substr(text.size() - pattern.size())) == fold(pattern);
  EXPECT_SAME("StartsWith", StartsWith(text.c_str(), pattern.c_str(), ignoreCase), starts, detail);
  EXPECT_SAME("EndsWith", EndsWith(text.c_str(), pattern.c_str(), ignoreCase), ends, detail);

  // StripSuffix works on whole strings, embedded NULs included.
  const bool strip = left.size() > right.size() && left.substr(left.size() - right.size()) == right;
  // The suffix must be strictly shorter than the text: removing "bc" from "abc" gives "a", but
  // removing "abc" from "abc" changes nothing.
  EXPECT_SAME("StripSuffix", StripSuffix(left, right),
              strip ? left.substr(0, left.size() - right.size()) : left, detail);
  EXPECT_SAME("IsStringLess", IsStringLess(left, right), left.compare(right) < 0, detail);
  EXPECT_SAME("IsStringGreater", IsStringGreater(left, right), left.compare(right) > 0, detail);
}

void CheckReplace(FuzzedDataProvider& data) {
  std::string text = data.ConsumeRandomLengthString(96);
  const std::string search = data.ConsumeRandomLengthString(6);
  const std::string replacement = data.ConsumeRandomLengthString(6);
  const bool replaceAll = data.ConsumeBool();
  const std::string detail = Quote(text) + " search " + Quote(search) + " by " +
                             Quote(replacement) + " all=" + Show(replaceAll);

  std::string expected = text;
  const bool expectedResult = ModelReplaceSubstring(expected, search, replacement, replaceAll);
  std::string actual = text;
  const bool actualResult = ReplaceSubstring(actual, search, replacement, replaceAll);
  EXPECT_SAME("ReplaceSubstring result", actualResult, expectedResult, detail);
  EXPECT_SAME("ReplaceSubstring text", actual, expected, detail);

  expected = text;
  // The bytes drawn as a search string now serve as a set of single characters.
  ModelReplaceAnyOf(expected, search, replacement);
  actual = text;
  ReplaceAnyOf(actual, search, replacement);
  EXPECT_SAME("ReplaceAnyOf", actual, expected, detail);

  if (!search.empty()) {
    expected = text;
    for (char& c : expected) {
      if (c == search[0]) {
        // With no replacement the character is replaced by itself, so the text must come back
        // unchanged.
        c = replacement.empty() ? search[0] : replacement[0];
      }
    }
    actual = text;
    ReplaceChar(actual, search[0], replacement.empty() ? search[0] : replacement[0]);
    EXPECT_SAME("ReplaceChar", actual, expected, detail);
  }

  // Case: only A-Z and a-z change in the default locale.
  std::string lower = text;
  std::string upper = text;
  bool anyLower = false;
  bool anyUpper = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      lower[i] = static_cast<char>(c - 'A' + 'a');
      anyUpper = true;
    }
    if (c >= 'a' && c <= 'z') {
      upper[i] = static_cast<char>(c - 'a' + 'A');
      anyLower = true;
    }
  }
  EXPECT_SAME("ToLowerCase", ToLowerCase(text), lower, detail);
  EXPECT_SAME("ToUpperCase", ToUpperCase(text), upper, detail);
  actual = text;
  MakeLowerCase(actual);
  EXPECT_SAME("MakeLowerCase", actual, lower, detail);
  actual = text;
  MakeUpperCase(actual);
  EXPECT_SAME("MakeUpperCase", actual, upper, detail);
  // These ask only that no letter of the other case is present, so a text without letters is
  // expected to be both all upper and all lower case.
  EXPECT_SAME("IsAllUpperCase", IsAllUpperCase(text), !anyLower, detail);
  EXPECT_SAME("IsAllLowerCase", IsAllLowerCase(text), !anyUpper, detail);
}

void CheckSplitJoin(FuzzedDataProvider& data) {
  // SplitString takes its delimiters as a C string, so they are cut at the first NUL here;
  // otherwise the model would split at bytes the library never sees.
  const std::string delimiters(data.ConsumeRandomLengthString(4).c_str());
  const std::string text = data.ConsumeRandomLengthString(128);
  const std::string detail = Quote(text) + " at " + Quote(delimiters);

  const std::vector<std::string> pieces = SplitString(text, delimiters.c_str());
  EXPECT_SAME("SplitString", pieces, ModelSplit(text, delimiters), detail);

  // Joining the pieces with the first delimiter gives the text back with every delimiter
  // written as that one; with no delimiters the text is the only piece.
  std::string rejoined = text;
  // For example, "a;b,c" split at ",;" and joined again must read "a,b,c".
  if (!delimiters.empty()) {
    for (char& c : rejoined) {
      if (delimiters.find(c) != std::string::npos) {
        c = delimiters[0];
      }
    }
  }
  const std::string separator = delimiters.substr(0, 1);
  EXPECT_SAME("JoinStrings(SplitString)", JoinStrings(pieces, separator.c_str()), rejoined, detail);

  // Joining arbitrary parts with an arbitrary separator: n parts, n - 1 separators.
  std::vector<std::string> parts;
  const std::size_t count = data.ConsumeIntegralInRange<std::size_t>(0, 6);
  for (std::size_t i = 0; i < count; ++i) {
    parts.push_back(data.ConsumeRandomLengthString(8));
  }
  const std::string glue(data.ConsumeRandomLengthString(3).c_str());
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    joined += (i == 0 ? "" : glue) + parts[i];
  }
  EXPECT_SAME("JoinStrings", JoinStrings(parts, glue.c_str()), joined, Show(parts));
}

void CheckParse(FuzzedDataProvider& data) {
  const bool allowRoman = data.ConsumeBool();
  const std::string text = data.ConsumeRandomLengthString(24);
  const std::string detail = Quote(text) + " roman=" + Show(allowRoman);

  EXPECT_SAME("IsInteger", IsInteger(text, allowRoman), ModelIsInteger(text, allowRoman), detail);
  // Both start from the same value, so a failed parse that writes to its output shows up in the
  // value check.
  int actual = 12345;
  int expected = 12345;
  const bool actualResult = ParseInteger(text, actual, allowRoman);
  const bool expectedResult = ModelParseInteger(text, expected, allowRoman);
  EXPECT_SAME("ParseInteger result", actualResult, expectedResult, detail);
  EXPECT_SAME("ParseInteger value", actual, expected, detail);
  EXPECT_SAME("IsRealNumber", IsRealNumber(text), ModelIsRealNumber(text), detail);
  EXPECT_SAME("ParseBool", ParseBool(text), ModelParseBool(text), detail);
  if (!text.empty()) {
    const char c = text[0];
    // This is checked before IsDigitChar because the expected value there relies on IsRomanDigit.
    EXPECT_SAME("IsRomanDigit", IsRomanDigit(c), c == 'I' || c == 'V' || c == 'X', detail);
    EXPECT_SAME("IsDigitChar", IsDigitChar(c, allowRoman),
                (c >= '0' && c <= '9') || (allowRoman && IsRomanDigit(c)), detail);
  }
}

void CheckDoubles(FuzzedDataProvider& data) {
  // Bytes to doubles and back give the bytes.
  const std::string text = data.ConsumeRandomLengthString(64);
  std::vector<double> values = {1.5, 2.5};  // replaced, not extended
  StringToDoubles(text, values);
  // The size is settled first so that the loop below cannot index past the end of values.
  if (values.size() != text.size()) {
    Mismatch("StringToDoubles",
             "size " + Show(static_cast<int>(values.size())) + " for " + Quote(text));
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes are read as signed: 0xFF must become -1.0, not 255.0, and it is turned back into 0xFF
    // below.
    if (values[i] != static_cast<double>(static_cast<std::int8_t>(text[i]))) {
      Mismatch("StringToDoubles", "element " + Show(static_cast<int>(i)) + " of " + Quote(text));
    }
  }
  std::string back = "previous content";
  DoublesToString(values, back);
  EXPECT_SAME("DoublesToString(StringToDoubles)", back, text, Quote(text));

  // Arbitrary doubles, NaN, infinities and huge values included.
  std::vector<double> arbitrary;
  // Requiring eight remaining bytes guarantees that ConsumeBytes returns a full double's worth for
  // the memcpy.
  while (data.remaining_bytes() >= sizeof(double) && arbitrary.size() < 16) {
    double value;
    const std::vector<std::uint8_t> bytes = data.ConsumeBytes<std::uint8_t>(sizeof(double));
    std::memcpy(&value, bytes.data(), sizeof value);
    arbitrary.push_back(value);
  }
  std::string made;
  DoublesToString(arbitrary, made);
  std::string modelled;
  for (double value : arbitrary) {
    modelled += ModelByteOf(value);
  }
  EXPECT_SAME("DoublesToString", made, modelled, "arbitrary doubles");
}

}  // namespace

// libFuzzer calls this repeatedly in one process. Each call builds its own provider and the checks
// keep no state between calls, so an input replays the same way alone.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  // Each input runs one family of checks. A new one needs both a case and a higher upper bound,
  // and changing the bound alters which check saved inputs reach.
  switch (data.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
      CheckCompare(data);
      break;
    case 1:
      CheckReplace(data);
      break;
    case 2:
      CheckSplitJoin(data);
      break;
    case 3:
      CheckParse(data);
      break;
    default:
      CheckDoubles(data);
      break;
  }
  return 0;
}
