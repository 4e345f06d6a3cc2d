// The per-OS layer of the string library: the C library's comparison of NUL-terminated strings
// without regard to letter case. CaseCompare_posix.cpp holds the form for every POSIX system,
// CaseCompare_win32.cpp the Windows form; the build picks one.
//
// Both fold each byte, taken as unsigned, with tolower of the current locale (the same table
// that tolower reads, in every locale) and answer the sign of the first differing pair of folded
// bytes, a string's terminating NUL counting as a byte below every other.
#pragma once

#include <cstddef>

namespace NPlatform {

// Negative, 0 or positive as `left` orders before, equal to or after `right` once folded.
int CaseCompare(const char* left, const char* right);

// The same over at most the first `count` bytes; 0 when `count` is 0.
int CaseCompareN(const char* left, const char* right, std::size_t count);

}  // namespace NPlatform
