// The operating-system layer on Windows (LoadLibraryA). Paths are narrow strings in the
// system's ANSI code page, as the plug-in's strings are.

#include <windows.h>

#include <io.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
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

// Copies the `T` at `offset` of `image` into `value`; false when the image ends before it.
template <typename T>
bool ReadAt(const std::vector<char>& image, std::size_t offset, T& value) {
  if (offset > image.size() || sizeof(T) > image.size() - offset) {
    return false;
  }
  std::memcpy(&value, image.data() + offset, sizeof(T));
  return true;
}

// The names of the DLLs that the DLL at `path` imports, read from its import table; none when
// the file cannot be read as a DLL of either width.
std::vector<std::string> ImportedDlls(const std::string& path) {
  std::vector<std::string> names;
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> image((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  IMAGE_DOS_HEADER dos;
  DWORD signature = 0;
  IMAGE_FILE_HEADER header;
  if (!ReadAt(image, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0) {
    return names;
  }
  const std::size_t headers = static_cast<std::size_t>(dos.e_lfanew);
  if (!ReadAt(image, headers, signature) || signature != IMAGE_NT_SIGNATURE ||
      !ReadAt(image, headers + sizeof signature, header)) {
    return names;
  }
  const std::size_t optional = headers + sizeof signature + sizeof header;
  WORD magic = 0;
  IMAGE_DATA_DIRECTORY imports{};
  IMAGE_OPTIONAL_HEADER64 optional64;
  IMAGE_OPTIONAL_HEADER32 optional32;
  if (!ReadAt(image, optional, magic)) {
    return names;
  }
  if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC && ReadAt(image, optional, optional64) &&
      optional64.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_IMPORT) {
    imports = optional64.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  } else if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC && ReadAt(image, optional, optional32) &&
             optional32.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_IMPORT) {
    imports = optional32.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  } else {
    return names;
  }
  // Where in the file the loaded image's address `rva` lies.
  const std::size_t sections = optional + header.SizeOfOptionalHeader;
  auto fileOffset = [&](DWORD rva, std::size_t& offset) {
    for (WORD i = 0; i < header.NumberOfSections; ++i) {
      IMAGE_SECTION_HEADER section;
      if (!ReadAt(image, sections + i * sizeof section, section)) {
        return false;
      }
      const DWORD size = std::max<DWORD>(section.Misc.VirtualSize, section.SizeOfRawData);
      if (rva >= section.VirtualAddress && rva - section.VirtualAddress < size) {
        offset = rva - section.VirtualAddress + section.PointerToRawData;
        return true;
      }
    }
    return false;
  };
  std::size_t at = 0;
  if (imports.VirtualAddress == 0 || !fileOffset(imports.VirtualAddress, at)) {
    return names;
  }
  IMAGE_IMPORT_DESCRIPTOR entry;
  for (; ReadAt(image, at, entry) && entry.Name != 0; at += sizeof entry) {
    std::size_t name = 0;
    if (!fileOffset(entry.Name, name) || name >= image.size()) {
      break;
    }
    const auto begin = image.begin() + static_cast<std::ptrdiff_t>(name);
    names.emplace_back(begin, std::find(begin, image.end(), '\0'));
  }
  return names;
}

// The DLLs that the DLL at `path` imports and that are neither loaded nor found along the
// system's search path (the folder of the program, the system's folders, the working folder,
// PATH), as the loader looks for them; "" when it names none such.
std::string MissingDlls(const std::string& path) {
  std::string missing;
  for (const std::string& name : ImportedDlls(path)) {
    char found[MAX_PATH];
    if (GetModuleHandleA(name.c_str()) == nullptr &&
        SearchPathA(nullptr, name.c_str(), nullptr, MAX_PATH, found, nullptr) == 0) {
      missing += (missing.empty() ? "" : ", ") + name;
    }
  }
  return missing;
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
      const std::string missing = MissingDlls(path);
      return "a DLL it needs was not found" + (missing.empty() ? "" : ": " + missing) +
             " (neither beside the host nor on PATH)";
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
