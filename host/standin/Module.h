// The host stand-in's operating-system layer: loading plug-in modules, the running
// executable's path and whether standard input is a terminal. One implementation file per
// system (Module_posix.cpp, Module_win32.cpp), chosen by the build.
//
// A module once opened stays loaded until the process ends: listeners and command handlers
// inside it may be registered with a host, so there is no call that unloads one.
#pragma once

#include <string>

namespace NHexmorOs {

// A plug-in's exported entry (InitApp, ExitApp).
using TModuleEntry = int (*)();

// Opens the module at `path`. Null on failure, with the system's reason in `error`.
void* OpenModule(const std::string& path, std::string& error);
// The exported function `name` of `module`; null when it has none.
TModuleEntry FindEntry(void* module, const char* name);
// The absolute path of the running executable; "" when the system cannot tell.
std::string ExecutablePath();
// Whether standard input is an interactive terminal.
bool IsInputTerminal();

}  // namespace NHexmorOs
