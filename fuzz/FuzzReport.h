// Reporting for the fuzz targets: a finding prints what differed and aborts, which libFuzzer
// records as a crash with its input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// `text` in double quotes, every byte outside printable ASCII (and '"', '\') as \xHH.
inline std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out + "\"";
}

// Prints `label` `what`: `detail` and aborts.
[[noreturn]] inline void Finding(const char* label, const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s %s: %s\n", label, what, detail.c_str());
  std::abort();
}
