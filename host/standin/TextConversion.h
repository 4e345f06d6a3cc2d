// Text conversion between the plug-in's 8-bit strings and Tcl, for every part of the stand-in.
//
// The plug-in's strings are in the system encoding; Tcl's strings are its internal UTF-8 form.
// Pure 7-bit text without NUL bytes is the same in both and is passed through unconverted.
// That test and the pass-through are inline here, since the evaluator makes a word and reads
// a value for every message; only text that needs converting calls into TextConversion.cpp.
//
// Tcl must have been started (StartTcl in HostImpl.h) before any of these is called: the
// system encoding is Tcl's. Nothing here fails or reports; a byte the system encoding has no
// character for comes out as whatever Tcl's conversion makes of it, so such text does not come
// back byte for byte (the evaluator's AddArgument refuses a word for that reason).
#pragma once

#include <tcl.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

namespace NHexmorHost {

// True when `length` bytes are 7-bit ASCII without NUL: the same text in every encoding Tcl
// uses and in its internal form, so no conversion is needed. Written as two reductions over
// the bytes (their least and their union), which the compiler turns into vector code.
//     "file join" => true      "a\0b" (3 bytes) => false      "\xE9t\xE9" => false
inline bool IsPlainAscii(const char* text, std::size_t length) {
  unsigned char least = 0xFF;
  unsigned char all = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    least = std::min(least, byte);
    all |= byte;
  }
  return least != 0 && all < 0x80;
}

// True when `length` bytes of Tcl's internal form are 7-bit ASCII. That form never holds a
// zero byte (it writes NUL as two bytes, both above 0x7F), so only the high bits are tested.
inline bool IsPlainAsciiUtf(const char* utf, std::size_t length) {
  unsigned char all = 0;
  for (std::size_t i = 0; i < length; ++i) {
    all |= static_cast<unsigned char>(utf[i]);
  }
  return all < 0x80;
}

// The conversions themselves, for text that is not plain ASCII (TextConversion.cpp).
Tcl_Obj* NewObjConverted(const char* text, int length);
std::string ExternalConverted(const char* utf, int length);

// A new Tcl string object (reference count 0) from `length` bytes of system-encoded text,
// NUL bytes included. Text longer than INT_MAX bytes (more than Tcl holds) is cut there.
inline Tcl_Obj* NewObjFromExternal(const char* text, std::size_t length) {
  if (length == 0) {
    return Tcl_NewObj();
  }
  if (length > static_cast<std::size_t>(INT_MAX)) {
    length = INT_MAX;
  }
  if (IsPlainAscii(text, length)) {
    return Tcl_NewStringObj(text, static_cast<int>(length));
  }
  return NewObjConverted(text, static_cast<int>(length));
}
inline Tcl_Obj* NewObjFromExternal(std::string_view text) {
  return NewObjFromExternal(text.data(), text.size());
}

// `length` bytes of Tcl's UTF-8 form (as Tcl hands them out, so at most INT_MAX) in the
// system encoding.
inline std::string ExternalFromUtf(const char* utf, std::size_t length) {
  if (IsPlainAsciiUtf(utf, length)) {
    return std::string(utf, length);
  }
  return ExternalConverted(utf, static_cast<int>(length));
}

// The string of `object` in the system encoding, every byte of it (NUL bytes included).
inline std::string ExternalFromObj(Tcl_Obj* object) {
  int length = 0;
  const char* utf = Tcl_GetStringFromObj(object, &length);
  return ExternalFromUtf(utf, static_cast<std::size_t>(length));
}

}  // namespace NHexmorHost
