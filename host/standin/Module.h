// The host stand-in's operating-system layer: loading plug-in modules, the running
// executable's path, whether standard input is a terminal, and the signals that end a process. One
// implementation file per system (Module_posix.cpp, Module_win32.cpp), chosen by the build.
//
// A module once opened stays loaded until the process ends: listeners and command handlers
// inside it may be registered with a host, so there is no call that unloads one.
#pragma once

#include <string>

#include "TclEval.h"

namespace NHexmorOs {

// A plug-in's exported entry (InitApp, ExitApp).
using TModuleEntry = int (*)();

// Opens the module at `path`. Null on failure, with the system's reason in `error`.
HEXMOR_HOST_API void* OpenModule(const std::string& path, std::string& error);
// The exported function `name` of `module`; null when it has none.
HEXMOR_HOST_API TModuleEntry FindEntry(void* module, const char* name);
// The absolute path of the running executable; "" when the system cannot tell.
HEXMOR_HOST_API std::string ExecutablePath();
// Whether standard input is an interactive terminal.
HEXMOR_HOST_API bool IsInputTerminal();

// From now on a write past the process's file-size limit fails with an error (EFBIG) that the
// writer sees, instead of a signal ending the process. Nothing where no such signal exists.
HEXMOR_HOST_API void IgnoreFileSizeSignal();
// From now on the first of the signals that end a process and that a program may catch
// (POSIX: SIGTERM, SIGINT, SIGHUP; one ignored already stays ignored) calls `handler` with its
// number instead, and wakes WaitForInput; a second one ends the process at once, as if none had
// been caught. The handler runs as a signal handler does: it may only mark that the signal
// came. On Windows nothing is caught: the process ends there as it always did.
HEXMOR_HOST_API void CatchEndingSignals(void (*handler)(int));
// Waits until standard input has something to read (or has ended), or until an ending signal
// came (CatchEndingSignals). Returns at once where the system cannot wait so.
HEXMOR_HOST_API void WaitForInput();
// Ends the process by `signal` as if it had never been caught: its default action, so whoever
// waits for the process sees that signal.
[[noreturn]] HEXMOR_HOST_API void EndBySignal(int signal);

}  // namespace NHexmorOs
