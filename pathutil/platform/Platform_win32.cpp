// The per-OS layer for Windows: the Win32 and C runtime calls behind Platform.h. Every name
// here is narrow (the "A" forms), in the process's ANSI code page, as the host passes them.

// windows.h first: the other Win32 headers build on its types.
#include <windows.h>

#include <aclapi.h>
#include <shlwapi.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "Platform.h"

namespace NPlatform {

namespace {

// Whether something (a file, a directory) already answers to `path`.
bool NameExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Creates `path` as a new, empty file: _O_EXCL makes the creation fail, and leave everything
// alone, when the name is taken. _S_IREAD | _S_IWRITE gives a file the owner may read and
// write (the runtime's only distinction is read-only or not).
TCreateResult CreateExclusively(const std::string& path) {
  int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
  if (fd >= 0) {
    _close(fd);
    return TCreateResult::eCreated;
  }
  // A directory of that name makes the runtime answer EACCES, not EEXIST; it is taken all the
  // same. Any other failure (a missing parent, a parent that is a file) is a real one.
  if (errno == EEXIST || NameExists(path)) {
    return TCreateResult::eExists;
  }
  return TCreateResult::eFailed;
}

// The runtime's proposal `proposed` made into a name of the form promised in Platform.h: the
// whole prefix, the runtime's unique part, then `suffix` in place of any extension the runtime
// added. Microsoft's runtime keeps the whole prefix and adds no extension, and its names pass
// unchanged; Wine's keeps the first three characters of the prefix, as GetTempFileName does,
// and adds ".tmp". Should the unique part happen to begin with the prefix's next characters,
// those few are taken for the prefix; the exclusive creation still makes the file a new one.
std::string ShapeTempName(const std::string& proposed, const std::string& prefix,
                          const std::string& suffix) {
  const size_t separator = proposed.find_last_of("\\/:");
  const size_t fileStart = separator == std::string::npos ? 0 : separator + 1;
  const std::string file = proposed.substr(fileStart);
  size_t kept = 0;
  while (kept < prefix.size() && kept < file.size() && file[kept] == prefix[kept]) {
    ++kept;
  }
  std::string unique = file.substr(kept);
  const size_t dot = unique.rfind('.');
  if (dot != std::string::npos) {
    unique.erase(dot);
  }
  return proposed.substr(0, fileStart) + prefix + unique + suffix;
}

// The identity that `info` gives of a file.
TFileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  TFileIdentity identity;
  identity.m_Volume = info.dwVolumeSerialNumber;
  identity.m_Index =
      (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.m_Size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return identity;
}

}  // namespace

std::string CreateTempFile(const char* prefix, const char* extension) {
  std::string suffix;
  if (extension != nullptr && *extension != '\0') {
    suffix = std::string(".") + extension;
  }
  const std::string wanted = prefix != nullptr ? prefix : "";
  // _tempnam picks a name in the directory for temporary files that is free as it stands; in
  // its final form the name may be taken, and another is asked for. TMP_MAX bounds the
  // runtime's own supply of names.
  for (int attempt = 0; attempt < TMP_MAX; ++attempt) {
    char* proposed = _tempnam(nullptr, wanted.c_str());
    if (proposed == nullptr) {
      return std::string();
    }
    const std::string name = ShapeTempName(proposed, wanted, suffix);
    free(proposed);
    switch (CreateExclusively(name)) {
      case TCreateResult::eCreated:
        return name;
      case TCreateResult::eExists:
        continue;
      case TCreateResult::eFailed:
        return std::string();
    }
  }
  return std::string();
}

TCreateResult CreateNewFile(const std::string& path) {
  return CreateExclusively(path);
}

bool QueryShortPathName(const std::string& path, std::string& shortPath, unsigned bufferSize) {
  if (bufferSize == 0) {
    return false;
  }
  std::vector<char> buffer(bufferSize, '\0');
  // The answer is the length written without the terminator when the short form fits, the
  // size needed with the terminator when it does not, and 0 when the call fails.
  DWORD length = GetShortPathNameA(path.c_str(), buffer.data(), bufferSize);
  if (length == 0 || length >= bufferSize) {
    return false;
  }
  shortPath.assign(buffer.data(), length);
  return true;
}

bool IsUNCPath(const std::string& path) {
  return PathIsUNCA(path.c_str()) != FALSE;
}

bool GrantEveryoneFullAccess(const char* objectName) {
  if (objectName == nullptr) {
    return false;
  }
  SID_IDENTIFIER_AUTHORITY worldAuthority = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  if (!AllocateAndInitializeSid(&worldAuthority, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0,
                                &everyone)) {
    return false;
  }

  EXPLICIT_ACCESSA access;
  ZeroMemory(&access, sizeof(access));
  access.grfAccessPermissions = GENERIC_ALL;
  access.grfAccessMode = SET_ACCESS;
  access.grfInheritance = NO_INHERITANCE;
  access.Trustee.pMultipleTrustee = nullptr;
  access.Trustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  access.Trustee.ptstrName = static_cast<LPSTR>(everyone);

  PACL acl = nullptr;
  if (SetEntriesInAclA(1, &access, nullptr, &acl) != ERROR_SUCCESS) {
    FreeSid(everyone);
    return false;
  }

  // The call takes a writable name; it does not change it.
  std::string name = objectName;
  DWORD status = SetNamedSecurityInfoA(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                       nullptr, nullptr, acl, nullptr);
  LocalFree(acl);
  FreeSid(everyone);
  return status == ERROR_SUCCESS;
}

std::string QueryWorkingDirectory(unsigned bufferSize) {
  if (bufferSize == 0) {
    return std::string();
  }
  std::vector<char> buffer(bufferSize, '\0');
  // As for the short name: a length below the buffer size means the directory fitted.
  DWORD length = GetCurrentDirectoryA(bufferSize, buffer.data());
  if (length == 0 || length >= bufferSize) {
    return std::string();
  }
  return std::string(buffer.data(), length);
}

bool QueryFileIdentity(const std::string& path, TFileIdentity& identity) {
  // No access is asked for, only the file's information, and every sharing mode is allowed, so
  // the query never stands in the way of the file's own writer.
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!ok) {
    return false;
  }
  identity = IdentityOf(info);
  return true;
}

TReadBackHandle OpenReadBack(const std::string& path, TFileIdentity& identity) {
  // Every sharing mode is allowed, deleting and renaming included, so the handle stands in
  // the way neither of the file's writer nor of a move of the file.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return kNoReadBack;
  }
  // Only a file on disk has an end to read back to: devices ("NUL", "CON") are refused.
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file) != FILE_TYPE_DISK || GetFileInformationByHandle(file, &info) == 0) {
    CloseHandle(file);
    return kNoReadBack;
  }
  identity = IdentityOf(info);
  return reinterpret_cast<TReadBackHandle>(file);
}

bool ReadBackToEnd(TReadBackHandle handle, unsigned long long offset, std::string& text) {
  if (handle == kNoReadBack) {
    return false;
  }
  HANDLE file = reinterpret_cast<HANDLE>(handle);
  char buffer[1 << 14];
  while (true) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (ReadFile(file, buffer, sizeof buffer, &got, &at) == 0) {
      return GetLastError() == ERROR_HANDLE_EOF;
    }
    if (got == 0) {
      return true;
    }
    text.append(buffer, got);
    offset += got;
  }
}

void CloseReadBack(TReadBackHandle handle) {
  if (handle != kNoReadBack) {
    CloseHandle(reinterpret_cast<HANDLE>(handle));
  }
}

std::chrono::nanoseconds CoarseMonotonicTime() {
  return std::chrono::milliseconds(GetTickCount64());
}

}  // namespace NPlatform
