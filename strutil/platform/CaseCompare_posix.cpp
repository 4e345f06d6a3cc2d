// The case-insensitive comparison for POSIX systems: strcasecmp and strncasecmp, which are in
// POSIX.1-2001, so this builds on every Unix. glibc, musl and the BSD C libraries fold with the
// tolower table of the calling thread's locale (glibc's vector forms keep to plain A to Z only
// when the locale folds nothing else). The sanitizers' runtime, in the builds made with it, puts
// its own strcasecmp and strncasecmp in their place, which fold A to Z alone whatever the locale.

#include <strings.h>

#include "CaseCompare.h"

namespace NPlatform {

int CaseCompare(const char* left, const char* right) {
  return strcasecmp(left, right);
}

int CaseCompareN(const char* left, const char* right, std::size_t count) {
  return strncasecmp(left, right, count);
}

}  // namespace NPlatform
