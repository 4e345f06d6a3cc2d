// The command trace of the fuzz targets that run a host: what an unexpected command said.
#pragma once

#include <tcl.h>

#include <string>

#include "FuzzReport.h"

// The words of a command as the interpreter got them, each quoted, blank-separated.
inline std::string QuoteWords(int objc, Tcl_Obj* const objv[]) {
  std::string words;
  for (int i = 0; i < objc; ++i) {
    int length = 0;
    const char* word = Tcl_GetStringFromObj(objv[i], &length);
    words.append(Quote(std::string(word, static_cast<std::size_t>(length)))).append(" ");
  }
  return words;
}
