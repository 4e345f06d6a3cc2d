// What the tests made from the README's C++ blocks build on (Snippets.tcl): a fresh host and
// working directory per block, and the values the README shows, compared as text or lists.
#pragma once

#include <list>
#include <string>
#include <type_traits>
#include <vector>

#include "HostTest.h"

// Text types compare as std::string, lists of names as vectors; everything else as it is.
template <class T>
auto Shown(const T& value) {
  if constexpr (std::is_convertible_v<T, std::string>) {
    return std::string(value);
  } else if constexpr (std::is_same_v<T, std::list<std::string>>) {
    return std::vector<std::string>(value.begin(), value.end());
  } else {
    return value;
  }
}

class CReadmeSnippetTest : public CHostTest {
 protected:
  // The README shows the results a POSIX system gives; on Windows the blocks are compiled,
  // and their tests skip.
  bool OnPosix() { return Eval("set ::tcl_platform(platform)") == "unix"; }
};
