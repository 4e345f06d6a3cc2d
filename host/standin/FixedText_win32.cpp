// Fixed text on Windows: the pages' protection (VirtualQuery), and the module pinned by
// GetModuleHandleExA.

#include <windows.h>

#include "FixedText.h"

namespace NHexmorHost {

bool IsFixedText(const void* text, std::size_t length) {
  MEMORY_BASIC_INFORMATION region;
  if (VirtualQuery(text, &region, sizeof region) == 0 || region.State != MEM_COMMIT ||
      region.Type != MEM_IMAGE) {
    return false;
  }
  // Read-only or execute-and-read pages of an image; copy-on-write pages may still change.
  const DWORD access = region.Protect & 0xFF;
  if (access != PAGE_READONLY && access != PAGE_EXECUTE_READ) {
    return false;
  }
  const char* end = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
  if (static_cast<const char*>(text) + length > end) {
    return false;
  }
  // Pins the module that holds the text: it stays loaded whatever frees it.
  HMODULE module = nullptr;
  return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            static_cast<LPCSTR>(text), &module) != 0;
}

}  // namespace NHexmorHost
