#include "StringEdit.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace {

char LowerChar(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

char UpperChar(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

}  // namespace

void ReplaceChar(std::string& text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
}

// The result is built in a new buffer rather than by erasing and inserting in place, so the cost
// is linear in the text whatever the number of occurrences. Taking occurrences left to right
// without overlap in the original text gives exactly what the in-place edit gives: after a
// replacement the search resumes past the inserted text, i.e. just after the occurrence in the
// original; after an erase it resumes at the erased position, where the untouched remainder now
// begins, so any occurrence found there lies wholly inside that remainder too.
bool ReplaceSubstring(std::string& text, const std::string& search, const std::string& replacement,
                      bool replaceAll) {
  if (text.empty() || search.empty()) {
    return false;
  }
  const std::string_view source(text);
  std::size_t found = source.find(search);
  if (found == std::string_view::npos) {
    return false;
  }

  std::string result;
  result.reserve(replacement.size() > search.size() ? text.size() + replacement.size()
                                                    : text.size());
  std::size_t copied = 0;
  do {
    result.append(source.substr(copied, found - copied));
    result.append(replacement);
    copied = found + search.size();
    found = replaceAll ? source.find(search, copied) : std::string_view::npos;
  } while (found != std::string_view::npos);
  result.append(source.substr(copied));

  text.swap(result);
  return true;
}

// Built in a new buffer for the same reason as ReplaceSubstring. Each byte of the original is
// looked at once: an inserted replacement is never scanned, and after an erase the scan goes on
// with the next original byte.
void ReplaceAnyOf(std::string& text, const std::string& characters,
                  const std::string& replacement) {
  if (text.empty() || characters.empty()) {
    return;
  }
  std::array<bool, 256> inSet{};
  for (char c : characters) {
    inSet[static_cast<unsigned char>(c)] = true;
  }
  const auto isMember = [&inSet](char c) { return inSet[static_cast<unsigned char>(c)]; };

  auto next = std::find_if(text.cbegin(), text.cend(), isMember);
  if (next == text.cend()) {
    return;
  }
  std::string result;
  result.reserve(text.size());
  auto copied = text.cbegin();
  while (next != text.cend()) {
    result.append(copied, next);
    result.append(replacement);
    copied = next + 1;
    next = std::find_if(copied, text.cend(), isMember);
  }
  result.append(copied, text.cend());
  text.swap(result);
}

std::string ToLowerCase(const std::string& text) {
  std::string result = text;
  MakeLowerCase(result);
  return result;
}

std::string ToUpperCase(const std::string& text) {
  std::string result = text;
  MakeUpperCase(result);
  return result;
}

void MakeLowerCase(std::string& text) {
  std::transform(text.begin(), text.end(), text.begin(), LowerChar);
}

void MakeUpperCase(std::string& text) {
  std::transform(text.begin(), text.end(), text.begin(), UpperChar);
}
