// The operating-system layer on Windows (LoadLibraryA). Paths are narrow strings in the
// system's ANSI code page, as the plug-in's strings are.

#include <windows.h>

#include <io.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Module.h"

namespace NHexmorOs {

namespace {

std::string LastErrorText() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string message;
  if (length > 0 && text != nullptr) {
    message.assign(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
      message.pop_back();
    }
  } else {
    message = "error " + std::to_string(code);
  }
  if (text != nullptr) {
    LocalFree(text);
  }
  return message;
}

// Why LoadLibraryA could not load `path`, in words that say which file is at fault: the
// system's own texts for the two common failures name neither ("The specified module could not
// be found." for a missing dependency as for a missing file, "%1 is not a valid Win32
// application." with its insert left open).
std::string LoadErrorText(const std::string& path) {
  const DWORD code = GetLastError();
  const bool bExists = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  const char* width = sizeof(void*) == 8 ? "64-bit" : "32-bit";
  const char* otherWidth = sizeof(void*) == 8 ? "32-bit" : "64-bit";
  if (code == ERROR_BAD_EXE_FORMAT) {
    return std::string("the file is no DLL this ") + width +
           " host can load (not a DLL at all, or one built for " + otherWidth + " Windows)";
  }
  if (code == ERROR_MOD_NOT_FOUND) {
    if (bExists) {
      return "a DLL it needs was not found (neither beside the host nor on PATH)";
    }
    // A bare name is looked for along the system's search path too, where a file of that name
    // may lie whose own DLL is missing.
    return path.find_first_of("\\/") != std::string::npos
               ? "no such file"
               : "no such file here or on the DLL search path, or a DLL it needs is missing";
  }
  SetLastError(code);
  return LastErrorText();
}

}  // namespace

void* OpenModule(const std::string& path, std::string& error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    error = LoadErrorText(path);
  }
  return reinterpret_cast<void*>(module);
}

TModuleEntry FindEntry(void* module, const char* name) {
  FARPROC symbol = GetProcAddress(static_cast<HMODULE>(module), name);
  return reinterpret_cast<TModuleEntry>(reinterpret_cast<void (*)()>(symbol));
}

std::string ExecutablePath() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return std::string();
    }
    if (length < buffer.size()) {
      return std::string(buffer.data(), length);
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool IsInputTerminal() {
  return _isatty(_fileno(stdin)) != 0;
}

void IgnoreFileSizeSignal() {}

void CatchEndingSignals(void (*)(int)) {}

void WaitForInput() {}

void EndBySignal(int number) {
  std::signal(number, SIG_DFL);
  std::raise(number);
  std::_Exit(3);
}

}  // namespace NHexmorOs
