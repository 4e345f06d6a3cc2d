// The operating-system layer on POSIX systems (dlopen); builds on every Unix. The executable's
// path comes from /proc/self/exe where the system has it; elsewhere it is "" and Tcl finds the
// executable from argv[0] instead.

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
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

namespace {

// What IsFixedText looks for among the loaded objects: the object and the segment that hold
// [m_Begin, m_End).
struct CTextSearch {
  std::uintptr_t m_Begin = 0;
  std::uintptr_t m_End = 0;
  int m_Visited = 0;
  bool m_bFound = false;
  bool m_bReadOnly = false;    // the whole range lies in one segment mapped without write access
  bool m_bExecutable = false;  // the object is the executable itself
  std::string m_Name;
};

int VisitObject(dl_phdr_info* info, std::size_t, void* data) {
  CTextSearch& search = *static_cast<CTextSearch*>(data);
  // The executable is listed first, without a name.
  const bool bFirst = search.m_Visited++ == 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) {
      continue;
    }
    const std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
    const std::uintptr_t stop = start + header.p_memsz;
    if (search.m_Begin >= start && search.m_Begin < stop) {
      search.m_bFound = true;
      search.m_bReadOnly = (header.p_flags & PF_W) == 0 && search.m_End <= stop;
      search.m_Name = info->dlpi_name != nullptr ? info->dlpi_name : "";
      search.m_bExecutable = bFirst && search.m_Name.empty();
      return 1;
    }
  }
  return 0;
}

}  // namespace

bool IsFixedText(const void* text, std::size_t length) {
  CTextSearch search;
  search.m_Begin = reinterpret_cast<std::uintptr_t>(text);
  search.m_End = search.m_Begin + length;
  dl_iterate_phdr(VisitObject, &search);
  if (!search.m_bFound || !search.m_bReadOnly) {
    return false;
  }
  if (search.m_bExecutable) {
    return true;  // never unloaded
  }
  // Opening the loaded library again with RTLD_NODELETE keeps it loaded whatever closes it.
  void* handle = dlopen(search.m_Name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  if (handle == nullptr) {
    return false;
  }
  dlclose(handle);
  return true;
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
