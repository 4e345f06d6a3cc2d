// The log layer's primitives for Windows (LogOsSystem.h): the Win32 and C runtime calls. Every
// name here is narrow (the "A" forms), in the process's ANSI code page, as the host passes them.
// A log's file is renamed and removed through a handle on it (SetFileInformationByHandle), so a
// log never closes its file to move it.

#include <windows.h>

#include <aclapi.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "LogOs.h"
#include "LogOsSeams.h"
#include "LogOsSystem.h"

namespace NLogOs {

namespace NSystem {

namespace {

// A log's file as the layer holds it: the handle it reads and appends through, which shares
// reading, writing and deleting, and (for a log's own files) a guard, a second handle on the
// same file that reads nothing and shares no deleting, so that no other program deletes the
// file or renames it while the log writes it. The guard is given up only for the moment the log
// renames or removes the file itself.
struct CWinFile {
  HANDLE m_File = INVALID_HANDLE_VALUE;
  HANDLE m_Guard = INVALID_HANDLE_VALUE;
};

CWinFile& File(TFileHandle handle) {
  return *reinterpret_cast<CWinFile*>(handle);
}

HANDLE Native(TFileHandle handle) {
  return File(handle).m_File;
}

HANDLE Reopen(HANDLE file, const std::string& name, DWORD access, DWORD sharing);

// Guards the file, now named `name`.
void Guard(CWinFile& file, const std::string& name) {
  if (file.m_Guard == INVALID_HANDLE_VALUE) {
    file.m_Guard = Reopen(file.m_File, name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  }
}

void Unguard(CWinFile& file) {
  if (file.m_Guard != INVALID_HANDLE_VALUE) {
    CloseHandle(file.m_Guard);
    file.m_Guard = INVALID_HANDLE_VALUE;
  }
}

// `handle`, opened at `name`, as the layer's handle, guarded when `bGuarded`.
TFileHandle Ours(HANDLE handle, const std::string& name, bool bGuarded) {
  auto* file = new CWinFile;
  file->m_File = handle;
  if (bGuarded) {
    Guard(*file, name);
  }
  return reinterpret_cast<TFileHandle>(file);
}

TError Result(BOOL succeeded) {
  return succeeded != 0 ? 0 : GetLastError();
}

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

CFileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  CFileIdentity identity;
  identity.m_Id.m_Volume = info.dwVolumeSerialNumber;
  identity.m_Id.m_Index =
      (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.m_Size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  identity.m_Links = info.nNumberOfLinks;
  return identity;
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

// The access and sharing of a log's handle: it reads back and appends, and shares reading,
// writing and deleting, so that a log's own rename and removal can go through a handle on the
// same file that asks for deleting (the guard keeps other programs from it).
constexpr DWORD kLogAccess = GENERIC_READ | FILE_APPEND_DATA | SYNCHRONIZE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The byte a live log's handle locks: far beyond the end of any file, so that no read or write
// of the file ever meets it.
constexpr DWORD kLiveMarkLow = 0xFFFFFFF0u;
constexpr DWORD kLiveMarkHigh = 0x7FFFFFFFu;

// A second handle on the open file `file`, named `name` now: through the handle (ReOpenFile),
// else (Wine opens nothing again through a handle whose file was renamed through a handle) by
// the name, taken only when it is the same file (CFileId). INVALID_HANDLE_VALUE when neither.
HANDLE Reopen(HANDLE file, const std::string& name, DWORD access, DWORD sharing) {
  HANDLE again = ReOpenFile(file, access, sharing, 0);
  if (again != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND) {
    return again;
  }
  again = CreateFileA(name.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  BY_HANDLE_FILE_INFORMATION held;
  BY_HANDLE_FILE_INFORMATION named;
  if (again != INVALID_HANDLE_VALUE && (GetFileInformationByHandle(file, &held) == 0 ||
                                        GetFileInformationByHandle(again, &named) == 0 ||
                                        !(IdentityOf(held).m_Id == IdentityOf(named).m_Id))) {
    CloseHandle(again);
    SetLastError(ERROR_FILE_NOT_FOUND);
    again = INVALID_HANDLE_VALUE;
  }
  return again;
}

// A second handle on the open file `handle`, named `name` now, that may rename or delete it;
// the caller closes it.
TError OpenForDeleting(TFileHandle handle, const std::string& name, HANDLE& deleting) {
  Unguard(File(handle));
#ifdef LOGGING_TEST_SEAMS
  if (NSeams::g_AtUnguarded != nullptr) {
    NSeams::g_AtUnguarded(name);
  }
#endif
  deleting = Reopen(Native(handle), name, DELETE | SYNCHRONIZE, kShareAll);
  if (deleting == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Another program holds the file without sharing its deletion.
    return error == ERROR_ACCESS_DENIED || error == ERROR_FILE_NOT_FOUND ? ERROR_SHARING_VIOLATION
                                                                         : error;
  }
  return 0;
}

// Whether another program holds the file at `path` open without sharing its deletion.
bool IsHeldOpen(const std::string& path) {
  HANDLE probe = CreateFileA(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_SHARING_VIOLATION;
  }
  CloseHandle(probe);
  return false;
}

// Renames the file of the handle `deleting` to `to`.
TError RenameByHandle(HANDLE deleting, const std::string& to, bool bReplace) {
  const int length = MultiByteToWideChar(CP_ACP, 0, to.c_str(), -1, nullptr, 0);
  if (length <= 0) {
    return GetLastError();
  }
  std::vector<unsigned char> space(sizeof(FILE_RENAME_INFO) + length * sizeof(WCHAR));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(space.data());
  info->ReplaceIfExists = bReplace ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>((length - 1) * sizeof(WCHAR));
  MultiByteToWideChar(CP_ACP, 0, to.c_str(), -1, info->FileName, length);
  if (SetFileInformationByHandle(deleting, FileRenameInfo, info,
                                 static_cast<DWORD>(space.size())) != 0) {
    return 0;
  }
  const DWORD error = GetLastError();
  // What the system means by a refused replacement: the file there is open in a program.
  if (bReplace && error == ERROR_ACCESS_DENIED && IsHeldOpen(to)) {
    return ERROR_SHARING_VIOLATION;
  }
  return error;
}

// Sets or clears the mark that deletes the file when its last handle closes.
TError MarkDeleted(HANDLE deleting, bool bDelete) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = bDelete ? TRUE : FALSE;
  return Result(
      SetFileInformationByHandle(deleting, FileDispositionInfo, &disposition, sizeof disposition));
}

// An upper-case form of a name's text, as the file system compares names: letter case aside.
std::wstring FoldedCase(const std::string& name) {
  const int length = MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
  if (length <= 1) {
    return std::wstring();
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide.data(), length);
  wide.resize(static_cast<std::size_t>(length - 1));
  CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return wide;
}

}  // namespace

const bool kRenameReplacesOpenFile = false;

TErrorKind KindOf(TError error) {
  switch (error) {
    case 0:
      return TErrorKind::eNone;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return TErrorKind::eNotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return TErrorKind::eExists;
    case ERROR_NOT_SAME_DEVICE:
      return TErrorKind::eCrossDevice;
    case ERROR_LOCK_VIOLATION:
      return TErrorKind::eLocked;
    case ERROR_SHARING_VIOLATION:
      return TErrorKind::eSharing;
    case ERROR_CANT_ACCESS_FILE:
      return TErrorKind::eNotRegular;
    default:
      return TErrorKind::eOther;
  }
}

std::string SystemText(TError error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string reason = length > 0 && text != nullptr ? std::string(text, length)
                                                     : "system error " + std::to_string(error);
  if (text != nullptr) {
    LocalFree(text);
  }
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == '.' || reason.back() == ' ')) {
    reason.pop_back();
  }
  return reason;
}

TError LookAt(const std::string& path, TEntry& entry) {
  entry = TEntry::eNothing;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Nothing is there when the directory part leads to no directory either (missing, a
    // share of no host, a device, a name too long or of no form the system takes): what is
    // wrong with it is then the system's answer to the rename or the creation, which never
    // replace anything.
    switch (GetLastError()) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_BAD_NETPATH:
      case ERROR_BAD_NET_NAME:
      case ERROR_BAD_DEV_TYPE:
      case ERROR_FILENAME_EXCED_RANGE:
      case ERROR_INVALID_NAME:
      case ERROR_BAD_PATHNAME:
      case ERROR_DIRECTORY:
        return 0;
      default:
        return GetLastError();
    }
  }
  const bool bLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    entry = bLink ? TEntry::eDirectoryLink : TEntry::eDirectory;
  } else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    entry = TEntry::eSpecial;
  } else {
    entry = bLink ? TEntry::eLink : TEntry::eRegular;
  }
  return 0;
}

TError StatName(const std::string& path, CFileIdentity& identity) {
  // No access is asked for, only the file's information, and every sharing mode is allowed, so
  // the query never stands in the way of the file's own writer.
  HANDLE file = CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return GetLastError();
  }
  BY_HANDLE_FILE_INFORMATION info;
  const TError error = Result(GetFileInformationByHandle(file, &info));
  CloseHandle(file);
  if (error == 0) {
    identity = IdentityOf(info);
  }
  return error;
}

TError StatHandle(TFileHandle handle, CHandleStat& stat) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(Native(handle), &info) == 0) {
    return GetLastError();
  }
  stat.m_Identity = IdentityOf(info);
  stat.m_bDirectory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  stat.m_bRegular =
      GetFileType(Native(handle)) == FILE_TYPE_DISK &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  stat.m_bOwn = true;  // every file the layer takes up it made with its owner's access list
  return 0;
}

TError CreateNew(const std::string& path, TFileHandle& handle) {
  COwnerOnly ownerOnly;
  if (ownerOnly.Get() == nullptr) {
    return ownerOnly.GetError();
  }
  // CREATE_NEW never opens an existing file, and a link at the name counts as existing.
  HANDLE file = CreateFileA(path.c_str(), kLogAccess, kShareAll, ownerOnly.Get(), CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A directory of that name makes the system answer "access denied", not "exists"; it is
    // taken all the same.
    if (error == ERROR_ACCESS_DENIED &&
        GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      return ERROR_FILE_EXISTS;
    }
    return error;
  }
  handle = Ours(file, path, true);
  return 0;
}

TError CreateTemp(const std::string& prefix, const std::string& suffix, std::string& name,
                  std::string& directory, TFileHandle& handle) {
  TError error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < TMP_MAX && KindOf(error) == TErrorKind::eExists; ++attempt) {
    char* proposed = _tempnam(nullptr, prefix.c_str());
    if (proposed == nullptr) {
      return ERROR_NO_MORE_FILES;
    }
    const std::string candidate = MakeAbsoluteName(ShapeTempName(proposed, prefix, suffix));
    free(proposed);
    directory = DirectoryOfName(candidate);
    error = CreateNew(candidate, handle);
    if (error == 0) {
      name = candidate;
    }
  }
  return error;
}

TError OpenExisting(const std::string& path, bool bLookOnly, TFileHandle& handle) {
  HANDLE file =
      CreateFileA(path.c_str(), bLookOnly ? GENERIC_READ : kLogAccess, kShareAll, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return GetLastError();
  }
  handle = Ours(file, path, !bLookOnly);
  return 0;
}

TError MarkLive(TFileHandle handle) {
  OVERLAPPED at{};
  at.Offset = kLiveMarkLow;
  at.OffsetHigh = kLiveMarkHigh;
  if (LockFileEx(Native(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &at) != 0) {
    return 0;
  }
  const DWORD error = GetLastError();
  return error == ERROR_IO_PENDING ? ERROR_LOCK_VIOLATION : error;
}

void Close(TFileHandle handle) {
  if (handle != kNoFile) {
    Unguard(File(handle));
    CloseHandle(Native(handle));
    delete &File(handle);
  }
}

TError ReadAt(TFileHandle handle, unsigned long long offset, char* data, std::size_t size,
              std::size_t& got) {
  got = 0;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  if (ReadFile(Native(handle), data, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)),
               &read, &at) == 0) {
    const DWORD error = GetLastError();
    return error == ERROR_HANDLE_EOF ? 0 : error;
  }
  got = read;
  return 0;
}

TError WriteOnce(TFileHandle handle, const char* data, std::size_t length, std::size_t& put) {
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30));
  DWORD written = 0;
  // A call that fails leaves in `written` what it wrote before it failed.
  const TError error = Result(WriteFile(Native(handle), data, chunk, &written, nullptr));
  put = written;
  return error;
}

TError RenameHeld(TFileHandle handle, const std::string& from, const std::string& to,
                  bool bReplace) {
  HANDLE deleting = INVALID_HANDLE_VALUE;
  if (const TError error = OpenForDeleting(handle, from, deleting)) {
    Guard(File(handle), from);
    return error;
  }
  const TError error = RenameByHandle(deleting, to, bReplace);
  CloseHandle(deleting);
  Guard(File(handle), error == 0 ? to : from);
  return error;
}

TError RemoveHeld(TFileHandle handle, const std::string& path) {
  CHandleStat held;
  CFileIdentity named;
  if (const TError error = StatHandle(handle, held)) {
    return error;
  }
  if (const TError error = StatName(path, named)) {
    return error;
  }
  if (!(named.m_Id == held.m_Identity.m_Id)) {
    return ERROR_FILE_NOT_FOUND;  // the name leads to another file
  }
  HANDLE deleting = INVALID_HANDLE_VALUE;
  if (const TError error = OpenForDeleting(handle, path, deleting)) {
    Guard(File(handle), path);
    return error;
  }
  const TError error = MarkDeleted(deleting, true);
  CloseHandle(deleting);
  return error;
}

TError RemoveEntry(const std::string& path) {
  return DeleteFileA(path.c_str()) != 0 ? 0 : GetLastError();
}

bool IsMarkedByLayer(TFileHandle handle) {
  (void)handle;
  return true;  // only this layer locks that far beyond a file's end
}

TError OpenUnnamedBeside(const std::string& to, TFileHandle& handle) {
  (void)to;
  (void)handle;
  return ERROR_NOT_SUPPORTED;  // every file has a name here
}

TError CreateCopy(const std::string& name, TFileHandle& handle) {
  COwnerOnly ownerOnly;
  if (ownerOnly.Get() == nullptr) {
    return ownerOnly.GetError();
  }
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll,
                            ownerOnly.Get(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return GetLastError();
  }
  // Until it is whole, the copy goes with its last handle, a crash's included.
  if (const TError error = MarkDeleted(file, true)) {
    CloseHandle(file);
    DeleteFileA(name.c_str());
    return error;
  }
  // Unguarded while it is made: the guard would not share the deleting it is open for.
  handle = Ours(file, name, false);
  return 0;
}

TError NameUnnamed(TFileHandle handle, const std::string& name) {
  (void)handle;
  (void)name;
  return ERROR_NOT_SUPPORTED;
}

TError KeepCopy(TFileHandle& handle) {
  if (const TError error = MarkDeleted(Native(handle), false)) {
    return error;
  }
  // From now on appending, as every log's handle does, marked live on the new handle, and
  // guarded as soon as the handle that may delete it is closed (the guard shares no deleting),
  // so that no other program deletes or renames it before it has its final name.
  HANDLE appending = ReOpenFile(Native(handle), kLogAccess, kShareAll, 0);
  if (appending == INVALID_HANDLE_VALUE) {
    return GetLastError();
  }
  CloseHandle(Native(handle));
  File(handle).m_File = appending;
  File(handle).m_Guard = ReOpenFile(appending, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
  if (File(handle).m_Guard == INVALID_HANDLE_VALUE) {
    return GetLastError();
  }
  return MarkLive(handle);
}

TError CopyBlock(TFileHandle from, TFileHandle to, unsigned long long offset, std::size_t size,
                 std::size_t& copied) {
  copied = 0;
  std::vector<char> block(size);
  std::size_t got = 0;
  if (const TError error = ReadAt(from, offset, block.data(), size, got)) {
    return error;
  }
  for (std::size_t written = 0; written < got;) {
    std::size_t put = 0;
    if (const TError error = WriteOnce(to, block.data() + written, got - written, put)) {
      return error;
    }
    if (put == 0) {
      return ERROR_DISK_FULL;
    }
    written += put;
  }
  copied = got;
  return 0;
}

void ListBeside(const std::string& to, const std::string& stem, std::vector<std::string>& names) {
  std::string directory = DirectoryOfName(to);
  if (!directory.empty() && directory.back() != '\\' && directory.back() != '/') {
    directory += '\\';
  }
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((directory + stem + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return;
  }
  do {
    // The pattern's match is the system's, short names and letter case aside: checked here.
    if (std::string(found.cFileName).compare(0, stem.size(), stem) == 0) {
      names.push_back(directory + found.cFileName);
    }
  } while (FindNextFileA(search, &found) != 0);
  FindClose(search);
}

unsigned long ProcessNumber() {
  return GetCurrentProcessId();
}

// A named mutex of the user's session, one for each directory entry: its name is a fixed hash
// of the directory's file number (read through a handle on the directory, so every spelling of
// it, through any drive letter, gives the same) and the final name with its letter case folded.
// The volume's serial number is left out: one folder answers to two drive letters with two of
// them (as Wine's C: and Z: do); two directories of one number on two volumes only share a lock.
CPlacementLock::~CPlacementLock() {
  if (m_Lock != -1) {
    if (m_bHeld) {
      ReleaseMutex(reinterpret_cast<HANDLE>(m_Lock));
    }
    CloseHandle(reinterpret_cast<HANDLE>(m_Lock));
  }
}

bool CPlacementLock::IsHeldByLayer() const {
  return true;  // a mutex of this layer's own name
}

TError CPlacementLock::Try(const std::string& to) {
  if (m_Lock == -1) {
    CFileIdentity directory;
    if (const TError error = StatName(DirectoryOfName(to), directory)) {
      return error;
    }
    const std::string entry = to.substr(to.find_last_of("\\/") + 1);
    // The key's bytes, little-endian whatever the process: the directory's number, then the
    // folded name in UTF-16.
    std::string key;
    for (int i = 0; i < 8; ++i) {
      key += static_cast<char>(directory.m_Id.m_Index >> (8 * i));
    }
    for (const wchar_t c : FoldedCase(entry)) {
      key += static_cast<char>(c & 0xFF);
      key += static_cast<char>((c >> 8) & 0xFF);
    }
    char name[64];
    snprintf(name, sizeof name, "Local\\zorv-log-placement-%016llx",
             static_cast<unsigned long long>(FixedHash(key)));
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    if (mutex == nullptr) {
      return GetLastError();
    }
    m_Lock = reinterpret_cast<std::intptr_t>(mutex);
  }
  const DWORD waited = WaitForSingleObject(reinterpret_cast<HANDLE>(m_Lock), 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    m_bHeld = true;
    return 0;
  }
  return waited == WAIT_TIMEOUT ? ERROR_LOCK_VIOLATION : GetLastError();
}

}  // namespace NSystem

// The message road: one system call, nothing around it.
std::size_t WriteOnce(TFileHandle handle, const char* data, std::size_t length) {
  DWORD put = 0;
  // A call that fails leaves in `put` what it wrote before it failed.
  WriteFile(NSystem::Native(handle), data,
            static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30)), &put, nullptr);
  return put;
}

std::chrono::nanoseconds CoarseMonotonicTime() {
  return std::chrono::milliseconds(GetTickCount64());
}

std::string MakeAbsoluteName(const std::string& path) {
  // A name with the long-name prefix is absolute, and the system takes it exactly as it is
  // given: the full-path call would drop what the prefix keeps (a trailing dot or space).
  if (path.empty() || path.rfind("\\\\?\\", 0) == 0) {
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
