// The operating-system layer on POSIX systems (dlopen); builds on every Unix. The executable's
// path comes from /proc/self/exe where the system has it; elsewhere it is "" and Tcl finds the
// executable from argv[0] instead.

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <vector>

#include "Module.h"

namespace NHexmorOs {

void* OpenModule(const std::string& path, std::string& error) {
  // RTLD_NOW: a module with unresolved symbols fails here, with a reason, not at a later call.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    error = reason != nullptr ? reason : "unknown error";
  }
  return module;
}

TModuleEntry FindEntry(void* module, const char* name) {
  void* symbol = dlsym(module, name);
  return reinterpret_cast<TModuleEntry>(symbol);
}

std::string ExecutablePath() {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) {
    return std::string();
  }
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

bool IsInputTerminal() {
  return isatty(STDIN_FILENO) != 0;
}

}  // namespace NHexmorOs
