#include "StringCompare.h"

#include <cctype>
#include <cstring>

#include "platform/CaseCompare.h"

namespace {

int Fold(char c) {
  return std::tolower(static_cast<unsigned char>(c));
}

bool SameChar(char a, char b, bool ignoreCase) {
  return ignoreCase ? Fold(a) == Fold(b) : a == b;
}

// The first `count` bytes of both strings agree (folded with ignoreCase). The caller makes sure
// both hold at least `count` bytes before their terminating NUL.
bool SameBytes(const char* a, const char* b, std::size_t count, bool ignoreCase) {
  if (!ignoreCase) {
    return std::memcmp(a, b, count) == 0;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (Fold(a[i]) != Fold(b[i])) {
      return false;
    }
  }
  return true;
}

// Exactly -1, 0 or 1 by the first differing byte, bytes taken as unsigned.
int CompareBytes(const char* left, const char* right) {
  const auto* l = reinterpret_cast<const unsigned char*>(left);
  const auto* r = reinterpret_cast<const unsigned char*>(right);
  while (*l != 0 && *l == *r) {
    ++l;
    ++r;
  }
  if (*l == *r) {
    return 0;
  }
  return *l < *r ? -1 : 1;
}

// The walk's answer for two whole strings with letter case folded and no spaces skipped, taken
// from the C library's case-insensitive comparison, which folds the same way and stops at the
// same place: the first pair of bytes that differ once folded, or the common end. The walk
// answers 0 at the common end, -1 when the left string ended there, and 1 otherwise; the library
// answers 0, a positive value or a negative one. A positive value is always 1: either the right
// string ended (a NUL is below every folded byte) or both went on and differ. A negative value is
// -1 only when the left string ended, which is so exactly when the whole left string matches the
// start of the right one.
int CompareFoldedWhole(const char* left, const char* right) {
  const int order = NPlatform::CaseCompare(left, right);
  if (order == 0) {
    return 0;
  }
  if (order > 0) {
    return 1;
  }
  return NPlatform::CaseCompareN(left, right, std::strlen(left)) == 0 ? -1 : 1;
}

}  // namespace

int CompareText(const char* left, const char* right, bool ignoreSpaces, bool ignoreCase,
                int maxLength) {
  // A limit below -1 has no meaning of its own; it is taken as "no limit".
  const bool limited = maxLength >= 0;

  if (!ignoreSpaces && !ignoreCase) {
    return limited ? std::strncmp(left, right, static_cast<std::size_t>(maxLength))
                   : CompareBytes(left, right);
  }
  if (!ignoreSpaces && !limited) {
    return CompareFoldedWhole(left, right);
  }

  int steps = 0;
  while (*left != '\0' && *right != '\0' && !(limited && steps == maxLength)) {
    if (ignoreSpaces) {
      // One space on each side is skipped in one step; a space on one side only skips that one.
      const bool leftSpace = *left == ' ';
      if (leftSpace) {
        ++left;
      }
      if (*right == ' ') {
        ++right;
        ++steps;
        continue;
      }
      if (leftSpace) {
        ++steps;
        continue;
      }
    }
    if (!SameChar(*left, *right, ignoreCase)) {
      break;  // the differing step is not counted
    }
    ++left;
    ++right;
    ++steps;
  }

  if (limited && steps == maxLength) {
    return 0;
  }
  if (*left != '\0') {
    return 1;
  }
  if (*right != '\0') {
    return -1;
  }
  return 0;
}

int CompareIgnoringSpaces(const char* left, const char* right, bool ignoreCase, int maxLength) {
  return CompareText(left, right, true, ignoreCase, maxLength);
}

int CompareStrings(const char* left, const char* right, bool ignoreCase, int maxLength) {
  return CompareText(left, right, false, ignoreCase, maxLength);
}

int CompareStrings(const char* left, const std::string& right, bool ignoreCase, int maxLength) {
  return CompareText(left, right.c_str(), false, ignoreCase, maxLength);
}

int CompareStrings(const std::string& left, const char* right, bool ignoreCase, int maxLength) {
  return CompareText(left.c_str(), right, false, ignoreCase, maxLength);
}

int CompareStrings(const std::string& left, const std::string& right, bool ignoreCase,
                   int maxLength) {
  return CompareText(left.c_str(), right.c_str(), false, ignoreCase, maxLength);
}

// Both tests compare exactly as many bytes as the pattern holds, which is what a bounded
// CompareStrings over that many steps does once the text is known to be long enough; comparing
// the bytes directly avoids narrowing the length to an int.
bool StartsWith(const char* text, const char* prefix, bool ignoreCase) {
  const std::size_t textLength = std::strlen(text);
  const std::size_t prefixLength = std::strlen(prefix);
  return textLength >= prefixLength && SameBytes(text, prefix, prefixLength, ignoreCase);
}

bool EndsWith(const char* text, const char* suffix, bool ignoreCase) {
  const std::size_t textLength = std::strlen(text);
  const std::size_t suffixLength = std::strlen(suffix);
  return textLength >= suffixLength &&
         SameBytes(text + (textLength - suffixLength), suffix, suffixLength, ignoreCase);
}

std::string StripSuffix(const std::string& text, const std::string& suffix) {
  // A text equal to the suffix is kept whole rather than emptied.
  if (text.size() > suffix.size() &&
      text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
    return text.substr(0, text.size() - suffix.size());
  }
  return text;
}

bool IsStringLess(const std::string& left, const std::string& right) {
  return left < right;
}

bool IsStringGreater(const std::string& left, const std::string& right) {
  return left > right;
}
