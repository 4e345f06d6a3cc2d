// The log layer for Windows: the Win32 and C runtime calls behind LogOs.h. Every name here is
// narrow (the "A" forms), in the process's ANSI code page, as the host passes them.

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "LogOs.h"

namespace NLogOs {

namespace {

// The runtime's proposal `proposed` made into a name of the form promised in LogOs.h: the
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
CFileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  CFileIdentity identity;
  identity.m_Volume = info.dwVolumeSerialNumber;
  identity.m_Index =
      (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.m_Size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return identity;
}

// The system's text for the error `code`, without its line end.
std::string ReasonOf(DWORD code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string reason = length > 0 && text != nullptr ? std::string(text, length)
                                                     : "system error " + std::to_string(code);
  if (text != nullptr) {
    LocalFree(text);
  }
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == '.' || reason.back() == ' ')) {
    reason.pop_back();
  }
  return reason;
}

CFileResult Failure(CFileResult::TCode code, DWORD error) {
  CFileResult result;
  result.m_Code = code;
  result.m_Reason = ReasonOf(error);
  return result;
}

CFileResult Failure(CFileResult::TCode code, const char* reason) {
  CFileResult result;
  result.m_Code = code;
  result.m_Reason = reason;
  return result;
}

// The access and sharing of a log's handle: it reads back and appends, and shares reading and
// writing but not deleting, so no other process can rename another file over it (or it away).
constexpr DWORD kLogAccess = GENERIC_READ | FILE_APPEND_DATA | SYNCHRONIZE;
constexpr DWORD kLogSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Opens the existing file `path` as a log's handle; INVALID_HANDLE_VALUE when it cannot be.
HANDLE OpenExisting(const std::string& path) {
  return CreateFileA(path.c_str(), kLogAccess, kLogSharing, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Opens `path` again as a log's handle when it is still the file `identity` names. Only the
// file's number is compared: a rename keeps the file on its volume, but one volume can answer
// to two drive letters with two serial numbers (as Wine's C: and Z: do).
HANDLE ReopenIdentified(const std::string& path, const CFileIdentity& identity) {
  HANDLE file = OpenExisting(path);
  if (file == INVALID_HANDLE_VALUE) {
    return file;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(file, &info) == 0) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  if (IdentityOf(info).m_Index != identity.m_Index) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

// While it lives, no other log of this user's session places a file at the same final name:
// Windows renames no file that is open, so a log is closed for the moment of its own rename,
// and in that moment the system's refusal would not keep another move from replacing it.
class CPlacementLock {
 public:
  explicit CPlacementLock(const std::string& to) {
    std::string key = MakeAbsoluteName(to);
    for (char& c : key) {
      c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    const std::string name =
        "Local\\zorv-log-placement-" + std::to_string(std::hash<std::string>()(key));
    m_Mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    if (m_Mutex != nullptr) {
      WaitForSingleObject(m_Mutex, INFINITE);
    }
  }
  ~CPlacementLock() {
    if (m_Mutex != nullptr) {
      ReleaseMutex(m_Mutex);
      CloseHandle(m_Mutex);
    }
  }
  CPlacementLock(const CPlacementLock&) = delete;
  CPlacementLock& operator=(const CPlacementLock&) = delete;

 private:
  HANDLE m_Mutex = nullptr;
};

// Whether what is at a final name may be replaced: nothing, or a file. A directory (or a link
// to one, which Windows marks as a directory too) fails with eNotFile, and so does a device.
CFileResult CheckReplaceable(const std::string& to) {
  const DWORD attributes = GetFileAttributesA(to.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) {
      return CFileResult();
    }
    return Failure(CFileResult::eFailed, error);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Failure(CFileResult::eNotFile, "a directory is in the way");
  }
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    return Failure(CFileResult::eNotFile, "a device is in the way");
  }
  return CFileResult();
}

// Whether a handle that does not share deleting is open on the file `path`: the mark of a live
// log, and the reason a rename over it is refused.
bool IsHeldOpen(const std::string& path) {
  HANDLE probe =
      CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_SHARING_VIOLATION;
  }
  CloseHandle(probe);
  return false;
}

// The outcome of a failed MoveFileEx.
CFileResult MoveFailure(DWORD error) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
    return Failure(CFileResult::eInUse, "the live log of another host is there");
  }
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
    return Failure(CFileResult::eInUse, "another file took the name meanwhile");
  }
  if (error == ERROR_NOT_SAME_DEVICE) {
    return Failure(CFileResult::eCrossDevice, error);
  }
  return Failure(CFileResult::eFailed, error);
}

}  // namespace

bool QueryFileIdentity(const std::string& path, CFileIdentity& identity) {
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

bool ReadBackToEnd(TFileHandle handle, unsigned long long offset, std::string& text) {
  if (handle == kNoFile) {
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

std::chrono::nanoseconds CoarseMonotonicTime() {
  return std::chrono::milliseconds(GetTickCount64());
}

CFileResult CreateLogFile(const std::string& path, TFileHandle& handle) {
  // CREATE_NEW never opens an existing file, and a link at the name counts as existing.
  HANDLE file = CreateFileA(path.c_str(), kLogAccess, kLogSharing, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A directory of that name makes the system answer "access denied", not "exists"; it is
    // taken all the same.
    const bool bTaken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                        GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    return Failure(bTaken ? CFileResult::eExists : CFileResult::eFailed, error);
  }
  handle = reinterpret_cast<TFileHandle>(file);
  return CFileResult();
}

CFileResult CreateTempLogFile(const char* prefix, const char* extension, std::string& name,
                              TFileHandle& handle) {
  std::string suffix;
  if (extension != nullptr && *extension != '\0') {
    suffix = std::string(".") + extension;
  }
  const std::string wanted = prefix != nullptr ? prefix : "";
  CFileResult result = Failure(CFileResult::eFailed, "no temporary name is free");
  for (int attempt = 0; attempt < TMP_MAX; ++attempt) {
    char* proposed = _tempnam(nullptr, wanted.c_str());
    if (proposed == nullptr) {
      return Failure(CFileResult::eFailed, "the runtime gives no temporary name");
    }
    const std::string candidate = MakeAbsoluteName(ShapeTempName(proposed, wanted, suffix));
    free(proposed);
    result = CreateLogFile(candidate, handle);
    if (result) {
      name = candidate;
      return result;
    }
    if (result.m_Code != CFileResult::eExists) {
      return result;
    }
  }
  return result;
}

CFileResult OpenLogFile(const std::string& path, const CFileIdentity* expected,
                        TFileHandle& handle) {
  HANDLE file = OpenExisting(path);
  if (file == INVALID_HANDLE_VALUE) {
    return Failure(CFileResult::eFailed, GetLastError());
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file) != FILE_TYPE_DISK || GetFileInformationByHandle(file, &info) == 0 ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(file);
    return Failure(CFileResult::eNotFile, "not a regular file");
  }
  const CFileIdentity found = IdentityOf(info);
  if (expected != nullptr &&
      (found.m_Volume != expected->m_Volume || found.m_Index != expected->m_Index)) {
    CloseHandle(file);
    return Failure(CFileResult::eNotFile, "another file took the name");
  }
  handle = reinterpret_cast<TFileHandle>(file);
  return CFileResult();
}

bool QueryHandleIdentity(TFileHandle handle, CFileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == kNoFile ||
      GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle), &info) == 0) {
    return false;
  }
  identity = IdentityOf(info);
  return true;
}

std::size_t WriteToFile(TFileHandle handle, const char* data, std::size_t length,
                        std::string& reason) {
  std::size_t written = 0;
  while (written < length) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length - written, 1u << 30));
    DWORD put = 0;
    if (WriteFile(reinterpret_cast<HANDLE>(handle), data + written, chunk, &put, nullptr) == 0) {
      reason = ReasonOf(GetLastError());
      written += put;
      break;
    }
    if (put == 0) {
      reason = "the file takes nothing more";
      break;
    }
    written += put;
  }
  return written;
}

void CloseFile(TFileHandle handle) {
  if (handle != kNoFile) {
    CloseHandle(reinterpret_cast<HANDLE>(handle));
  }
}

int g_TestReopenFailures = 0;

CFileResult PlaceLogFile(TFileHandle& handle, const std::string& from, const std::string& to) {
  CPlacementLock lock(to);
  CFileResult replaceable = CheckReplaceable(to);
  if (!replaceable) {
    return replaceable;
  }
  CFileIdentity identity;
  if (!QueryHandleIdentity(handle, identity)) {
    return Failure(CFileResult::eFailed, GetLastError());
  }
  // Windows renames no file that is open without shared deleting, the log's own included: it
  // is closed for the rename. The same refusal keeps a live log of another host at `to`.
  CloseFile(handle);
  handle = kNoFile;
  CFileResult result;
  // A file is replaced only when one was there: a name found free is never taken from a file
  // that arrives meanwhile (another host's log between its rename and its reopening).
  const bool bTaken = GetFileAttributesA(to.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (MoveFileExA(from.c_str(), to.c_str(), bTaken ? MOVEFILE_REPLACE_EXISTING : 0) == 0) {
    const DWORD error = GetLastError();
    result = MoveFailure(error);
    if (error == ERROR_ACCESS_DENIED && bTaken && IsHeldOpen(to)) {
      result = Failure(CFileResult::eInUse, "the live log of another host is there");
    }
    HANDLE again = ReopenIdentified(from, identity);
    if (again != INVALID_HANDLE_VALUE) {
      handle = reinterpret_cast<TFileHandle>(again);
    }
    return result;
  }
  HANDLE moved = INVALID_HANDLE_VALUE;
  if (g_TestReopenFailures > 0) {
    --g_TestReopenFailures;
    SetLastError(ERROR_SHARING_VIOLATION);
  } else {
    moved = ReopenIdentified(to, identity);
  }
  if (moved != INVALID_HANDLE_VALUE) {
    handle = reinterpret_cast<TFileHandle>(moved);
    return result;
  }
  // Renamed, but not to be opened again: put back, only while `to` is still the file moved.
  result = Failure(CFileResult::eFailed, GetLastError());
  CFileIdentity now;
  if (QueryFileIdentity(to, now) && now.m_Index == identity.m_Index &&
      MoveFileExA(to.c_str(), from.c_str(), 0) != 0) {
    HANDLE back = INVALID_HANDLE_VALUE;
    if (g_TestReopenFailures > 0) {
      --g_TestReopenFailures;
    } else {
      back = ReopenIdentified(from, identity);
    }
    if (back != INVALID_HANDLE_VALUE) {
      handle = reinterpret_cast<TFileHandle>(back);
    }
  }
  return result;
}

CFileResult CopyLogFile(TFileHandle handle, const std::string& to, TFileHandle& copy) {
  CFileResult replaceable = CheckReplaceable(to);
  if (!replaceable) {
    return replaceable;
  }
  std::string content;
  if (!ReadBackToEnd(handle, 0, content)) {
    return Failure(CFileResult::eFailed, GetLastError());
  }
  CFileResult result = Failure(CFileResult::eFailed, "no free name beside the target");
  TFileHandle made = kNoFile;
  std::string aside;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    aside = to + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
    result = CreateLogFile(aside, made);
    if (result.m_Code != CFileResult::eExists) {
      break;
    }
  }
  if (!result) {
    return result;
  }
  std::string reason;
  if (WriteToFile(made, content.data(), content.size(), reason) != content.size()) {
    result = Failure(CFileResult::eFailed, reason.c_str());
  } else {
    result = PlaceLogFile(made, aside, to);
  }
  if (!result) {
    CFileIdentity identity;
    const bool known = QueryHandleIdentity(made, identity);
    CloseFile(made);
    if (known) {
      RemoveOwnFile(aside, identity);
    }
    return result;
  }
  copy = made;
  return result;
}

bool RemoveOwnFile(const std::string& path, const CFileIdentity& identity) {
  // Opened for deleting with the identity checked on the very handle, so the file removed is
  // the one looked at.
  HANDLE file =
      CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool removed = false;
  if (GetFileInformationByHandle(file, &info) != 0 &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
    const CFileIdentity found = IdentityOf(info);
    if (found.m_Volume == identity.m_Volume && found.m_Index == identity.m_Index) {
      FILE_DISPOSITION_INFO disposition{};
      disposition.DeleteFile = TRUE;
      removed = SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                           sizeof disposition) != 0;
    }
  }
  CloseHandle(file);
  return removed;
}

std::string MakeAbsoluteName(const std::string& path) {
  if (path.empty()) {
    return path;
  }
  const DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    return path;
  }
  std::vector<char> buffer(needed + 1, '\0');
  const DWORD length = GetFullPathNameA(path.c_str(), needed + 1, buffer.data(), nullptr);
  if (length == 0 || length > needed) {
    return path;
  }
  return std::string(buffer.data(), length);
}

std::string DirectoryOfName(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator == std::string::npos) {
    return std::string();
  }
  // "C:\" and "\" keep their separator: they are the root.
  if (separator == 0 || (separator == 2 && path[1] == ':')) {
    return path.substr(0, separator + 1);
  }
  return path.substr(0, separator);
}

const char* TextLineEnd() {
  return "\r\n";
}

}  // namespace NLogOs
