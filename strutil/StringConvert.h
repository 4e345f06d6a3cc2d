// Conversion between a string and a vector of doubles, one number per byte.
#pragma once

#include <string>
#include <vector>

// DoublesToString: replaces text with one byte per value. Each value is truncated toward zero to
// an integer and the byte is its low eight bits. A value that is NaN, infinite or outside the
// range of a 64-bit integer gives a NUL byte. An empty vector gives an empty text.
//     {72.9, 105.2} => "Hi"     {65.7} => "A"     {321} => "A"     {-23} => "\xE9"     {0} => "\0"
void DoublesToString(const std::vector<double>& values, std::string& text);

// StringToDoubles: replaces values with one element per byte of text (embedded NULs included),
// each byte read as a signed 8-bit number. DoublesToString of the result gives text back.
//     "Az" => {65.0, 122.0}     "\xE9" => {-23.0}     "" => {}
void StringToDoubles(const std::string& text, std::vector<double>& values);
