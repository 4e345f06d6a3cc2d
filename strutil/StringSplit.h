// Joining a list of strings and splitting a string at delimiter bytes.
#pragma once

#include <string>
#include <vector>

// JoinStrings: the parts in order with separator between each two neighbours (n parts, n - 1
// separators). One part comes back unchanged; no parts give an empty string. separator is a
// NUL-terminated string and never null.
//     {"a", "b", "c"}, ", " => "a, b, c"     {"x"} => "x"     {} => ""
std::string JoinStrings(const std::vector<std::string>& parts, const char* separator);

// SplitString: the pieces of text between occurrences of any byte of delimiters, in order and
// without the delimiters; always one more piece than delimiter occurrences. The whole text is
// searched, embedded NULs included; delimiters is a NUL-terminated string and never null.
//     "a,,b,", "," => {"a", "", "b", ""}     "", "," => {""}     "a b;c", " ;" => {"a", "b", "c"}
//     "a,b", "" => {"a,b"}
std::vector<std::string> SplitString(const std::string& text, const char* delimiters);
