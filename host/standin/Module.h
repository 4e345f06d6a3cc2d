// The host stand-in's operating-system layer: loading plug-in modules, telling text that lies
// in a module's read-only image, the running executable's path and whether standard input is a
// terminal. One implementation file per
// system (Module_posix.cpp, Module_win32.cpp), chosen by the build.
//
// A module once opened stays loaded until the process ends: listeners and command handlers
// inside it may be registered with a host, so there is no call that unloads one.
#pragma once

#include <cstddef>
#include <string>

namespace NHexmorOs {

// A plug-in's exported entry (InitApp, ExitApp).
using TModuleEntry = int (*)();

// Opens the module at `path`. Null on failure, with the system's reason in `error`.
void* OpenModule(const std::string& path, std::string& error);
// The exported function `name` of `module`; null when it has none.
TModuleEntry FindEntry(void* module, const char* name);
// Whether the `length` bytes at `text` lie in a read-only part of the image of a module (the
// executable or a library) that stays loaded until the process ends, so that they never
// change: the module holding them is pinned by this call, kept loaded for good. False for the
// stack, the heap, writable data, and a module that cannot be pinned.
bool IsFixedText(const void* text, std::size_t length);
// The absolute path of the running executable; "" when the system cannot tell.
std::string ExecutablePath();
// Whether standard input is an interactive terminal.
bool IsInputTerminal();

}  // namespace NHexmorOs
