// Telling text that never changes: bytes in a read-only part of the image of a module that
// stays loaded. The evaluator's command cache finds such a command text by its address alone.
// One implementation file per system (FixedText_posix.cpp, FixedText_win32.cpp), chosen by the
// build.
#pragma once

#include <cstddef>

namespace NHexmorHost {

// Whether the `length` bytes at `text` lie in a read-only part of the image of a module (the
// executable or a library) that stays loaded until the process ends, so that they never
// change: the module holding them is pinned by this call, kept loaded for good. False for the
// stack, the heap, writable data, and a module that cannot be pinned.
bool IsFixedText(const void* text, std::size_t length);

}  // namespace NHexmorHost
