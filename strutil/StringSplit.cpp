/*
 * Joins and splits strings in two passes, one to size the result and one to fill it. Splitting
 * searches with memchr when there is exactly one delimiter byte and with a lookup table otherwise;
 * both routes cut the same way. Splitting undoes a join at the same single byte, provided the list
 * was not empty and no part contains that byte.
 */
#include "StringSplit.h"

#include <algorithm>
#include <array>
#include <cstring>

std::string JoinStrings(const std::vector<std::string>& parts, const char* separator) {
  if (parts.empty()) {
    return std::string();
  }
  const std::size_t separatorLength = std::strlen(separator);
  // The early return for an empty list keeps size() - 1 from wrapping round. For "a", "b", "c" and
  // ", " the total is 2 * 2 + 3 = 7.
  std::size_t total = separatorLength * (parts.size() - 1);
  for (const std::string& part : parts) {
    total += part.size();
  }

  std::string result;
  result.reserve(total);
  result.append(parts.front());
  for (auto part = parts.begin() + 1; part != parts.end(); ++part) {
    result.append(separator, separatorLength);
    result.append(*part);
  }
  return result;
}

namespace {

// One delimiter byte: the C library's byte search runs much faster than a table test per byte.
// Both count and search cover the whole text, embedded NULs included.
std::vector<std::string> SplitAtByte(const std::string& text, char delimiter) {
  std::vector<std::string> pieces;
  pieces.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), delimiter)) + 1);
  const char* start = text.data();
  const char* const end = start + text.size();
  while (const void* found = std::memchr(start, delimiter, static_cast<std::size_t>(end - start))) {
    const char* const stop = static_cast<const char*>(found);
    pieces.emplace_back(start, stop);
    // After a trailing delimiter start equals end, so the next search covers zero bytes, finds
    // nothing and ends the loop.
    start = stop + 1;
  }
  pieces.emplace_back(start, end);
  return pieces;
}

}  // namespace

std::vector<std::string> SplitString(const std::string& text, const char* delimiters) {
  // The order of the tests matters: an empty delimiter string has no second byte to read. It falls
  // through to a table with nothing marked, which yields the whole text as one piece.
  if (delimiters[0] != '\0' && delimiters[1] == '\0') {
    return SplitAtByte(text, delimiters[0]);
  }

  std::array<bool, 256> isDelimiter{};
  for (const char* d = delimiters; *d != '\0'; ++d) {
    // Without the cast, a byte such as 0xE9 would be a negative index where char is signed.
    isDelimiter[static_cast<unsigned char>(*d)] = true;
  }
  const auto atDelimiter = [&isDelimiter](char c) {
    return isDelimiter[static_cast<unsigned char>(c)];
  };

  // Counting first lets the vector be sized once, however many pieces there are.
  std::vector<std::string> pieces;
  pieces.reserve(static_cast<std::size_t>(std::count_if(text.begin(), text.end(), atDelimiter)) +
                 1);
  auto start = text.begin();
  for (auto end = std::find_if(start, text.end(), atDelimiter); end != text.end();
       end = std::find_if(start, text.end(), atDelimiter)) {
    pieces.emplace_back(start, end);
    start = end + 1;
  }
  pieces.emplace_back(start, text.end());
  return pieces;
}
