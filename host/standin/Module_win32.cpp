// The operating-system layer on Windows (LoadLibraryA). Paths are narrow strings in the
// system's ANSI code page, as the plug-in's strings are.

#include <windows.h>

#include <io.h>

#include <cstdio>
#include <vector>

#include "Module.h"

namespace NHexmorOs {

namespace {

// Call it straight after the failing call: the thread's last-error code is overwritten by later
// system calls.
std::string LastErrorText() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string message;
  if (length > 0 && text != nullptr) {
    message.assign(text, length);
    // System messages usually end in a line break; trimming it lets the reason sit inside a longer
    // error line.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
      message.pop_back();
    }
  } else {
    message = "error " + std::to_string(code);
  }
  // FormatMessageA allocated this buffer, so LocalFree must release it, and only after the text
  // has been copied.
  if (text != nullptr) {
    LocalFree(text);
  }
  return message;
}

}  // namespace

void* OpenModule(const std::string& path, std::string& error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    error = LastErrorText();
  }
  return reinterpret_cast<void*>(module);
}

TModuleEntry FindEntry(void* module, const char* name) {
  FARPROC symbol = GetProcAddress(static_cast<HMODULE>(module), name);
  // The step through a plain function pointer type avoids compiler warnings about casting between
  // unlike function types; null stays null.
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
    // A truncated path returns the full buffer size, so only a smaller length proves the path
    // complete; otherwise the buffer doubles, 260 to 520, and the call repeats.
    if (length < buffer.size()) {
      return std::string(buffer.data(), length);
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool IsInputTerminal() {
  return _isatty(_fileno(stdin)) != 0;
}

}  // namespace NHexmorOs
