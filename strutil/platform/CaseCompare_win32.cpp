// The case-insensitive comparison for Windows: the C runtime's _stricmp and _strnicmp. In the
// untouched "C" locale they and tolower fold A to Z alone; once the locale has been changed they
// and tolower read the same lower-case map of that locale.

#include <string.h>

#include "CaseCompare.h"

namespace NPlatform {

int CaseCompare(const char* left, const char* right) {
  return _stricmp(left, right);
}

int CaseCompareN(const char* left, const char* right, std::size_t count) {
  return _strnicmp(left, right, count);
}

}  // namespace NPlatform
