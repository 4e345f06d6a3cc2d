// Fixed text on POSIX systems: the loaded objects' segments (dl_iterate_phdr), and a library
// kept loaded by opening it again with RTLD_NODELETE.

#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <string>

#include "FixedText.h"

namespace NHexmorHost {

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

}  // namespace NHexmorHost
