// The log layer for Windows: the Win32 and C runtime calls behind LogOs.h. Every name here is
// narrow (the "A" forms), in the process's ANSI code page, as the host passes them.

#include <windows.h>

#include <aclapi.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "LogOs.h"
#include "LogOsSeams.h"

namespace NLogOs {

namespace NSeams {
void (*g_AtFreeName)(const std::string&) = nullptr;       // no such moment: one MoveFileEx
void (*g_AtDirectoryLock)(const std::string&) = nullptr;  // the placement lock instead
void (*g_AtLivenessCheck)(const std::string&) = nullptr;  // the system refuses the rename
void (*g_BeforeReplace)(const std::string&) = nullptr;
void (*g_AfterCopyBlock)(unsigned long long) = nullptr;
bool g_NoUnnamedCopies = false;  // every copy has a name here
int g_ReopenFailures = 0;
}  // namespace NSeams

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
  identity.m_Id.m_Volume = info.dwVolumeSerialNumber;
  identity.m_Id.m_Index =
      (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.m_Size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  identity.m_Links = info.nNumberOfLinks;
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
  return MakeResult(code, ReasonOf(error));
}

// An access list that lets the process's user alone at the file, set on the file as it is
// created and not inherited from the folder: a log in a shared folder is the user's own.
class COwnerOnly {
 public:
  COwnerOnly() {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) {
      m_Error = GetLastError();
      return;
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    m_User.resize(size);
    if (size == 0 || GetTokenInformation(token, TokenUser, m_User.data(), size, &size) == 0) {
      m_Error = GetLastError();
      CloseHandle(token);
      return;
    }
    CloseHandle(token);
    EXPLICIT_ACCESS_A access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName =
        static_cast<LPSTR>(reinterpret_cast<TOKEN_USER*>(m_User.data())->User.Sid);
    const DWORD status = SetEntriesInAclA(1, &access, nullptr, &m_Acl);
    if (status != ERROR_SUCCESS) {
      m_Error = status;
      m_Acl = nullptr;
      return;
    }
    if (InitializeSecurityDescriptor(&m_Descriptor, SECURITY_DESCRIPTOR_REVISION) == 0 ||
        SetSecurityDescriptorDacl(&m_Descriptor, TRUE, m_Acl, FALSE) == 0 ||
        SetSecurityDescriptorControl(&m_Descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED) == 0) {
      m_Error = GetLastError();
      return;
    }
    m_Attributes.nLength = sizeof m_Attributes;
    m_Attributes.lpSecurityDescriptor = &m_Descriptor;
    m_Attributes.bInheritHandle = FALSE;
  }
  ~COwnerOnly() {
    if (m_Acl != nullptr) {
      LocalFree(m_Acl);
    }
  }
  COwnerOnly(const COwnerOnly&) = delete;
  COwnerOnly& operator=(const COwnerOnly&) = delete;
  // The attributes to create with; null when they could not be made (GetError says why).
  SECURITY_ATTRIBUTES* Get() { return m_Error == 0 ? &m_Attributes : nullptr; }
  DWORD GetError() const { return m_Error; }

 private:
  std::vector<unsigned char> m_User;
  PACL m_Acl = nullptr;
  SECURITY_DESCRIPTOR m_Descriptor{};
  SECURITY_ATTRIBUTES m_Attributes{};
  DWORD m_Error = 0;
};

// The access and sharing of a log's handle: it reads back and appends, and shares reading and
// writing but not deleting, so no other process can rename another file over it (or it away).
constexpr DWORD kLogAccess = GENERIC_READ | FILE_APPEND_DATA | SYNCHRONIZE;
constexpr DWORD kLogSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Opens the existing file `path` as a log's handle; INVALID_HANDLE_VALUE when it cannot be.
HANDLE OpenExisting(const std::string& path) {
  return CreateFileA(path.c_str(), kLogAccess, kLogSharing, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Opens `path` again as a log's handle when it is still the file of number `index` that was
// renamed there: the same file by the rule of CFileId, with the volume of the name `path` (one
// volume can answer to two drive letters with two serial numbers, as Wine's C: and Z: do, and a
// rename keeps a file on its volume). A reopening the test seam makes fail fails here.
HANDLE ReopenRenamed(const std::string& path, unsigned long long index) {
  if (NSeams::g_ReopenFailures > 0) {
    --NSeams::g_ReopenFailures;
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  CFileIdentity directory;
  if (!QueryFileIdentity(DirectoryOfName(path), directory)) {
    return INVALID_HANDLE_VALUE;
  }
  const CFileId expected{directory.m_Id.m_Volume, index};
  HANDLE file = OpenExisting(path);
  if (file == INVALID_HANDLE_VALUE) {
    return file;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(file, &info) == 0 || !(IdentityOf(info).m_Id == expected)) {
    CloseHandle(file);
    SetLastError(ERROR_FILE_NOT_FOUND);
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
    return Failure(CFileResult::eUnsure, error);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return MakeResult(CFileResult::eDirectory);
  }
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    return MakeResult(CFileResult::eSpecial);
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
    return Failure(CFileResult::eHeldOpen, error);
  }
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
    return MakeResult(CFileResult::eTakenMeanwhile);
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
  COwnerOnly ownerOnly;
  if (ownerOnly.Get() == nullptr) {
    return MakeResult(CFileResult::eFailed, "no access list of the user's own can be made: " +
                                                ReasonOf(ownerOnly.GetError()));
  }
  // CREATE_NEW never opens an existing file, and a link at the name counts as existing.
  HANDLE file = CreateFileA(path.c_str(), kLogAccess, kLogSharing, ownerOnly.Get(), CREATE_NEW,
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
  CFileResult result = MakeResult(CFileResult::eFailed, "no temporary name is free");
  for (int attempt = 0; attempt < TMP_MAX; ++attempt) {
    char* proposed = _tempnam(nullptr, wanted.c_str());
    if (proposed == nullptr) {
      return MakeResult(CFileResult::eFailed, "the runtime gives no temporary name");
    }
    const std::string candidate = MakeAbsoluteName(ShapeTempName(proposed, wanted, suffix));
    free(proposed);
    result = CreateLogFile(candidate, handle);
    if (result) {
      name = candidate;
      return result;
    }
    if (result.m_Code != CFileResult::eExists) {
      result.m_Reason = "\"" + DirectoryOfName(candidate) + "\": " + result.m_Reason;
      return result;
    }
  }
  return result;
}

CFileResult OpenLogFile(const std::string& path, const CFileId* expected, TFileHandle& handle) {
  HANDLE file = OpenExisting(path);
  if (file == INVALID_HANDLE_VALUE) {
    return Failure(CFileResult::eFailed, GetLastError());
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file) != FILE_TYPE_DISK || GetFileInformationByHandle(file, &info) == 0 ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(file);
    return MakeResult(CFileResult::eNotFile);
  }
  if (expected != nullptr && !(IdentityOf(info).m_Id == *expected)) {
    CloseHandle(file);
    return MakeResult(CFileResult::eTakenMeanwhile);
  }
  handle = reinterpret_cast<TFileHandle>(file);
  return CFileResult();
}

CFileResult OpenRotatedFile(const std::string& path, TFileHandle& handle) {
  // Windows renames no log's file while it is open, so no rotation leaves a file behind; an
  // empty file of one name that no live log holds (none holds it without shared deleting) is
  // taken up all the same.
  if (IsHeldOpen(path)) {
    return Failure(CFileResult::eHeldOpen, ERROR_SHARING_VIOLATION);
  }
  TFileHandle opened = kNoFile;
  CFileResult result = OpenLogFile(path, nullptr, opened);
  if (!result) {
    return result;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(reinterpret_cast<HANDLE>(opened), &info) == 0 ||
      IdentityOf(info).m_Size != 0 || info.nNumberOfLinks != 1) {
    CloseFile(opened);
    return MakeResult(CFileResult::eTakenMeanwhile);
  }
  handle = opened;
  return result;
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

std::size_t WriteOnce(TFileHandle handle, const char* data, std::size_t length) {
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30));
  DWORD put = 0;
  // A call that fails leaves in `put` what it wrote before it failed.
  WriteFile(reinterpret_cast<HANDLE>(handle), data, chunk, &put, nullptr);
  return put;
}

void CloseFile(TFileHandle handle) {
  if (handle != kNoFile) {
    CloseHandle(reinterpret_cast<HANDLE>(handle));
  }
}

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
  const unsigned long long index = identity.m_Id.m_Index;
  // Windows renames no file that is open without shared deleting, the log's own included: it
  // is closed for the rename. The same refusal keeps a live log of another host at `to`.
  CloseFile(handle);
  handle = kNoFile;
  // A file is replaced only when one was there: a name found free is never taken from a file
  // that arrives meanwhile (another host's log between its rename and its reopening).
  const bool bTaken = GetFileAttributesA(to.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (MoveFileExA(from.c_str(), to.c_str(), bTaken ? MOVEFILE_REPLACE_EXISTING : 0) == 0) {
    const DWORD error = GetLastError();
    CFileResult result = MoveFailure(error);
    if (error == ERROR_ACCESS_DENIED && bTaken && IsHeldOpen(to)) {
      // What the system means: the file there is open in a process that shares no deleting.
      result = Failure(CFileResult::eHeldOpen, ERROR_SHARING_VIOLATION);
    }
    HANDLE again = ReopenRenamed(from, index);
    if (again != INVALID_HANDLE_VALUE) {
      handle = reinterpret_cast<TFileHandle>(again);
    }
    return result;
  }
  HANDLE moved = ReopenRenamed(to, index);
  if (moved != INVALID_HANDLE_VALUE) {
    handle = reinterpret_cast<TFileHandle>(moved);
    return CFileResult();
  }
  // Renamed, but not to be opened again: put back, only while `to` is still the file moved,
  // and opened there, with a second attempt should the first fail; else opened where it lies.
  CFileResult result = Failure(CFileResult::eFailed, GetLastError());
  CFileIdentity now;
  CFileIdentity directory;
  const bool bStillThere = QueryFileIdentity(to, now) &&
                           QueryFileIdentity(DirectoryOfName(to), directory) &&
                           now.m_Id == CFileId{directory.m_Id.m_Volume, index};
  const bool bBack = bStillThere && MoveFileExA(to.c_str(), from.c_str(), 0) != 0;
  for (const std::string* place : {bBack ? &from : &to, bBack ? &from : &to, &to}) {
    HANDLE again = ReopenRenamed(*place, index);
    if (again != INVALID_HANDLE_VALUE) {
      handle = reinterpret_cast<TFileHandle>(again);
      return place == &to ? CFileResult() : result;
    }
  }
  return bBack ? result : CFileResult();
}

CFileResult CopyLogFile(TFileHandle handle, const std::string& to, TFileHandle& copy) {
  CFileResult result = CheckReplaceable(to);
  if (!result) {
    return result;
  }
  if (GetFileAttributesA(to.c_str()) != INVALID_FILE_ATTRIBUTES && IsHeldOpen(to)) {
    return Failure(CFileResult::eHeldOpen, ERROR_SHARING_VIOLATION);
  }
  RemoveLeftoverCopies(to);
  // The copy being made: closed and removed unless it is kept, whatever ends the copy.
  struct CCopy {
    TFileHandle m_Handle = kNoFile;
    std::string m_Name;
    ~CCopy() {
      if (m_Handle != kNoFile) {
        CFileIdentity identity;
        const bool bKnown = QueryHandleIdentity(m_Handle, identity);
        CloseFile(m_Handle);
        if (bKnown) {
          RemoveOwnFile(m_Name, identity);
        }
      }
    }
  } made;
  result = MakeResult(CFileResult::eFailed, "no free name beside the target");
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string aside =
        to + ".partial-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
    result = CreateLogFile(aside, made.m_Handle);
    if (result) {
      made.m_Name = aside;
      break;
    }
    if (result.m_Code != CFileResult::eExists) {
      break;
    }
  }
  if (!result) {
    return result;
  }
  HANDLE source = reinterpret_cast<HANDLE>(handle);
  static constexpr DWORD kBlock = 1 << 16;
  std::vector<char> block(kBlock);
  unsigned long long copied = 0;
  while (true) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(copied & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(copied >> 32);
    DWORD got = 0;
    if (ReadFile(source, block.data(), kBlock, &got, &at) == 0) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) {
        break;
      }
      return Failure(CFileResult::eFailed, error);
    }
    if (got == 0) {
      break;
    }
    std::string reason;
    if (WriteToFile(made.m_Handle, block.data(), got, reason) != got) {
      return MakeResult(CFileResult::eFailed, reason);
    }
    copied += got;
    if (NSeams::g_AfterCopyBlock != nullptr) {
      NSeams::g_AfterCopyBlock(copied);
    }
  }
  result = PlaceLogFile(made.m_Handle, made.m_Name, to);
  if (!result) {
    return result;
  }
  copy = std::exchange(made.m_Handle, kNoFile);
  return result;
}

void RemoveLeftoverCopies(const std::string& to) {
  const std::string directory = DirectoryOfName(to);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((to + ".partial-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return;
  }
  do {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      continue;
    }
    std::string path = directory;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') {
      path += '\\';
    }
    path += found.cFileName;
    // A copy under way is held open without shared deleting: the system refuses its removal.
    CFileIdentity identity;
    if (QueryFileIdentity(path, identity)) {
      RemoveOwnFile(path, identity);
    }
  } while (FindNextFileA(search, &found) != 0);
  FindClose(search);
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
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
      IdentityOf(info).m_Id == identity.m_Id) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    removed = SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                         sizeof disposition) != 0;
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
