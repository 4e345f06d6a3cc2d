// The per-OS layer of the path utilities for Windows: the Win32 calls behind Platform.h. Every
// name here is narrow (the "A" forms), in the process's ANSI code page, as the host passes them.

// windows.h first: the other Win32 headers build on its types.
#include <windows.h>

#include <aclapi.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "Platform.h"

namespace NPlatform {

namespace {

// The system's text for the error `code`, without its closing line end.
std::string ReasonOf(DWORD code) {
  char text[512] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                        text[length - 1] == '.' || text[length - 1] == ' ')) {
    --length;
  }
  return length > 0 ? std::string(text, length) : "system error " + std::to_string(code);
}

}  // namespace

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

bool EntryExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string WhyDirectoryUnreadable(const std::string& directory) {
  std::string pattern = directory;
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') {
    pattern += '\\';
  }
  pattern += '*';
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    return std::string();
  }
  const DWORD code = GetLastError();
  // An empty directory still lists "." and "..": these codes mean that no directory is there
  // (nothing by the name, no directory, a link cycle, a name too long for the system).
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY ||
                 code == ERROR_INVALID_NAME || code == ERROR_CANT_RESOLVE_FILENAME ||
                 code == ERROR_FILENAME_EXCED_RANGE
             ? std::string()
             : ReasonOf(code);
}

unsigned LongestPathName() {
  return MAX_PATH;
}

}  // namespace NPlatform
