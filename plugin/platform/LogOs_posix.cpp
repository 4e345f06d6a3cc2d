// The log layer for POSIX systems. Uses POSIX.1-2008 calls plus mkstemps and flock, which
// glibc, musl and the BSDs provide, so it builds on every Unix; where the system offers a rename
// that never replaces (renameat2 on Linux), it is used, else a hard link stands in for it.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "LogOs.h"
#include "LogOsSeams.h"

namespace NLogOs {

namespace NSeams {
void (*g_AtFreeName)(const std::string&) = nullptr;
void (*g_AtDirectoryLock)(const std::string&) = nullptr;
void (*g_AtLivenessCheck)(const std::string&) = nullptr;
void (*g_BeforeReplace)(const std::string&) = nullptr;
void (*g_AfterCopyBlock)(unsigned long long) = nullptr;
bool g_NoUnnamedCopies = false;
int g_ReopenFailures = 0;  // never read: the handle survives a rename here
}  // namespace NSeams

namespace {

// The directory for temporary files: TMPDIR when it is set and not empty, else /tmp.
std::string TempDirectory() {
  const char* dir = getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') {
    return "/tmp";
  }
  std::string result = MakeAbsoluteName(dir);
  while (result.size() > 1 && result.back() == '/') {
    result.pop_back();
  }
  return result;
}

// The identity that `info` gives of a file.
CFileIdentity IdentityOf(const struct stat& info) {
  CFileIdentity identity;
  identity.m_Id.m_Volume = static_cast<unsigned long long>(info.st_dev);
  identity.m_Id.m_Index = static_cast<unsigned long long>(info.st_ino);
  identity.m_Size = static_cast<unsigned long long>(info.st_size);
  identity.m_Links = static_cast<unsigned long long>(info.st_nlink);
  return identity;
}

// When the file was made, where the system tells: `path` relative to `directory`, or the
// descriptor `directory` itself when `path` is "" (AT_EMPTY_PATH). 0 when unknown.
unsigned long long BirthOf(int directory, const char* path) {
#if defined(__linux__) && defined(STATX_BTIME)
  struct statx info;
  const int flags = AT_SYMLINK_NOFOLLOW | (*path == '\0' ? AT_EMPTY_PATH : 0);
  if (statx(directory, path, flags, STATX_BTIME, &info) == 0 && (info.stx_mask & STATX_BTIME)) {
    return static_cast<unsigned long long>(info.stx_btime.tv_sec) * 1000000000ull +
           info.stx_btime.tv_nsec;
  }
#else
  (void)directory;
  (void)path;
#endif
  return 0;
}

// The system's text for `error`.
std::string ReasonOf(int error) {
  return std::strerror(error);
}

CFileResult Failure(CFileResult::TCode code, int error) {
  return MakeResult(code, ReasonOf(error));
}

// Marks the open file as a live log: an exclusive advisory lock, given up when the handle
// closes. False when another handle holds it (errno EWOULDBLOCK) or it cannot be taken.
bool LockAsLive(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// Takes a freshly created descriptor as a log's handle.
CFileResult TakeCreated(int fd, TFileHandle& handle) {
  if (!LockAsLive(fd)) {
    const int error = errno;
    close(fd);
    return Failure(CFileResult::eFailed, error);
  }
  handle = fd;
  return CFileResult();
}

// Renames `from` to `to` unless something is at `to`; fails with EEXIST then.
int RenameWithoutReplacing(const char* from, const char* to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return -1;
  }
#endif
  // A second name made with link() never replaces; the first one then goes.
  if (link(from, to) != 0) {
    return -1;
  }
  unlink(from);
  return 0;
}

// Opens what is at `path` to look at it: never through a link, never waiting on a pipe.
int OpenToLookAt(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// What is at a final name, and whether a placement may replace it: done when nothing is there
// (`bFree` set) or a stale entry (a regular file that no live log holds, or a link to anything
// but a directory); else why not. Nothing is changed.
CFileResult LookAtTarget(const std::string& to, bool& bFree) {
  bFree = false;
  struct stat entry;
  if (lstat(to.c_str(), &entry) != 0) {
    if (errno == ENOENT) {
      bFree = true;
      return CFileResult();
    }
    return Failure(CFileResult::eUnsure, errno);
  }
  if (S_ISLNK(entry.st_mode)) {
    struct stat target;
    if (stat(to.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
      return MakeResult(CFileResult::eDirectoryLink);
    }
    return CFileResult();
  }
  if (S_ISDIR(entry.st_mode)) {
    return MakeResult(CFileResult::eDirectory);
  }
  if (!S_ISREG(entry.st_mode)) {
    return MakeResult(CFileResult::eSpecial);
  }
  // A regular file is stale only when no live log holds it; when that cannot be told, it is
  // taken for a live one.
  if (NSeams::g_AtLivenessCheck != nullptr) {
    NSeams::g_AtLivenessCheck(to);
  }
  const int fd = OpenToLookAt(to);
  if (fd < 0) {
    if (errno == ENOENT) {
      bFree = true;  // gone meanwhile
      return CFileResult();
    }
    return Failure(CFileResult::eUnsure, errno);
  }
  struct stat opened;
  CFileResult result;
  if (fstat(fd, &opened) != 0) {
    result = Failure(CFileResult::eUnsure, errno);
  } else if (S_ISDIR(opened.st_mode)) {
    result = MakeResult(CFileResult::eDirectory);
  } else if (!S_ISREG(opened.st_mode)) {
    result = MakeResult(CFileResult::eSpecial);
  } else if (!LockAsLive(fd)) {
    result = errno == EWOULDBLOCK ? MakeResult(CFileResult::eInUse)
                                  : Failure(CFileResult::eUnsure, errno);
  }
  close(fd);
  return result;
}

// The directory of `path` opened and locked, so that the moves of every log into it, from any
// process, look at a final name and rename to it one at a time.
class CDirectoryLock {
 public:
  explicit CDirectoryLock(const std::string& path) {
    if (NSeams::g_AtDirectoryLock != nullptr) {
      NSeams::g_AtDirectoryLock(path);
    }
    const std::string directory = DirectoryOfName(path);
    m_Fd = open(directory.empty() ? "/" : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_Fd < 0) {
      m_Error = errno;
      return;
    }
    while (flock(m_Fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        m_Error = errno;
        close(m_Fd);
        m_Fd = -1;
        return;
      }
    }
  }
  ~CDirectoryLock() {
    if (m_Fd >= 0) {
      close(m_Fd);
    }
  }
  CDirectoryLock(const CDirectoryLock&) = delete;
  CDirectoryLock& operator=(const CDirectoryLock&) = delete;
  // 0 when locked, else why not.
  int GetError() const { return m_Error; }

 private:
  int m_Fd = -1;
  int m_Error = 0;
};

// Renames `from` to `to` when nothing is at `to`. Done, eExists when something is there (or
// came meanwhile), or the failure.
CFileResult PlaceAtFreeName(const std::string& from, const std::string& to) {
  struct stat entry;
  if (lstat(to.c_str(), &entry) == 0) {
    return MakeResult(CFileResult::eExists);
  }
  if (errno != ENOENT) {
    return Failure(CFileResult::eFailed, errno);
  }
  if (NSeams::g_AtFreeName != nullptr) {
    NSeams::g_AtFreeName(to);
  }
  if (RenameWithoutReplacing(from.c_str(), to.c_str()) == 0) {
    return CFileResult();
  }
  const int error = errno;
  return Failure(error == EEXIST  ? CFileResult::eExists
                 : error == EXDEV ? CFileResult::eCrossDevice
                                  : CFileResult::eFailed,
                 error);
}

// Renames `from` to `to` under the rules of PlaceLogFile.
CFileResult Place(const std::string& from, const std::string& to) {
  CFileResult free = PlaceAtFreeName(from, to);
  if (free.m_Code != CFileResult::eExists) {
    return free;
  }
  // Something is there. Looked at and replaced under the directory's lock, so that two hosts
  // that both find the same stale file cannot both replace it, the later one the earlier one's
  // live log. Without the lock that cannot be promised: the move fails.
  CDirectoryLock lock(to);
  if (lock.GetError() != 0) {
    return Failure(CFileResult::eUnsure, lock.GetError());
  }
  bool bFree = false;
  CFileResult replaceable = LookAtTarget(to, bFree);
  if (!replaceable) {
    return replaceable;
  }
  if (bFree) {
    free = PlaceAtFreeName(from, to);
    return free.m_Code == CFileResult::eExists ? MakeResult(CFileResult::eTakenMeanwhile) : free;
  }
  if (NSeams::g_BeforeReplace != nullptr) {
    NSeams::g_BeforeReplace(to);
  }
  if (rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    return Failure(error == EXDEV ? CFileResult::eCrossDevice : CFileResult::eFailed, error);
  }
  return CFileResult();
}

// The mark of a copy under way: a copy that has to have a name before it is whole is called
// FINAL + kCopyMark + a unique part, and one left behind by an ended process is removed by the
// next copy beside it.
constexpr const char* kCopyMark = ".partial-";

// Copies what `from` holds, from its start, to the position of `to`, in blocks. "" or why not.
std::string CopyContent(int from, int to) {
  constexpr std::size_t kBlock = 1 << 16;
  unsigned long long copied = 0;
#if defined(__linux__)
  bool bRange = true;
#endif
  while (true) {
    ssize_t put = -1;
#if defined(__linux__)
    if (bRange) {
      loff_t offset = static_cast<loff_t>(copied);
      put = copy_file_range(from, &offset, to, nullptr, kBlock, 0);
      if (put < 0 && errno != EINTR && errno != ENOSPC && errno != EFBIG && errno != EIO &&
          errno != EDQUOT) {
        bRange = false;  // not between these files: read and write instead
        continue;
      }
    } else
#endif
    {
      char block[kBlock];
      const ssize_t got = pread(from, block, sizeof block, static_cast<off_t>(copied));
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got < 0) {
        return ReasonOf(errno);
      }
      std::string reason;
      put = static_cast<ssize_t>(WriteToFile(to, block, static_cast<std::size_t>(got), reason));
      if (put != got) {
        return reason;
      }
    }
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put < 0) {
      return ReasonOf(errno);
    }
    if (put == 0) {
      return std::string();
    }
    copied += static_cast<unsigned long long>(put);
    if (NSeams::g_AfterCopyBlock != nullptr) {
      NSeams::g_AfterCopyBlock(copied);
    }
  }
}

// A name beside `to` that is free now, marked as a copy under way.
std::string CopyNameBeside(const std::string& to, unsigned attempt) {
  return to + kCopyMark + std::to_string(getpid()) + "-" + std::to_string(attempt);
}

// Opens a new file for the copy of a log named `to`: unnamed in its directory where the system
// has such files (`name` stays ""), else created exclusively under a name marked as a copy.
int OpenCopy(const std::string& to, std::string& name, int& error) {
  name.clear();
#if defined(__linux__) && defined(O_TMPFILE)
  if (!NSeams::g_NoUnnamedCopies) {
    const std::string directory = DirectoryOfName(to);
    const int fd =
        open(directory.empty() ? "/" : directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      return fd;
    }
  }
#endif
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    name = CopyNameBeside(to, attempt);
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) {
      error = errno;
      if (fd < 0) {
        name.clear();
      }
      return fd;
    }
  }
  name.clear();
  error = EEXIST;
  return -1;
}

// Gives the unnamed file `fd` the name `name`, which must be free; false (errno) when not.
bool NameUnnamed(int fd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
#if defined(__linux__) && defined(AT_EMPTY_PATH)
  if (errno == ENOENT) {  // no /proc: the call that needs a privilege
    return linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
  }
#endif
  return false;
}

}  // namespace

bool QueryFileIdentity(const std::string& path, CFileIdentity& identity) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    return false;
  }
  identity = IdentityOf(info);
  return true;
}

bool ReadBackToEnd(TFileHandle handle, unsigned long long offset, std::string& text) {
  if (handle == kNoFile) {
    return false;
  }
  const int fd = static_cast<int>(handle);
  char buffer[1 << 14];
  while (true) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return false;
    }
    if (got == 0) {
      return true;
    }
    text.append(buffer, static_cast<std::size_t>(got));
    offset += static_cast<unsigned long long>(got);
  }
}

std::chrono::nanoseconds CoarseMonotonicTime() {
  timespec now{};
#ifdef CLOCK_MONOTONIC_COARSE
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
#else
  clock_gettime(CLOCK_MONOTONIC, &now);
#endif
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

CFileResult CreateLogFile(const std::string& path, TFileHandle& handle) {
  // O_EXCL fails on any entry at the name, a link included, dangling or not.
  const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    return Failure(errno == EEXIST ? CFileResult::eExists : CFileResult::eFailed, errno);
  }
  return TakeCreated(fd, handle);
}

CFileResult CreateTempLogFile(const char* prefix, const char* extension, std::string& name,
                              TFileHandle& handle) {
  std::string suffix;
  if (extension != nullptr && *extension != '\0') {
    suffix = std::string(".") + extension;
  }
  const std::string directory = TempDirectory();
  std::string pattern = directory + "/" + (prefix ? prefix : "") + "XXXXXX" + suffix;
  // mkostemps opens with O_CREAT | O_EXCL and mode 0600: it never reuses an existing file and
  // never follows a link planted at the chosen name.
  const int fd = mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    return MakeResult(CFileResult::eFailed, "\"" + directory + "\": " + ReasonOf(errno));
  }
  CFileResult result = TakeCreated(fd, handle);
  if (result) {
    name = pattern;
  } else {
    unlink(pattern.c_str());
  }
  return result;
}

CFileResult OpenLogFile(const std::string& path, const CFileId* expected, TFileHandle& handle) {
  // Opened for reading and writing, a pipe opens at once, with no peer to wait for.
  const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return Failure(errno == ELOOP ? CFileResult::eNotFile : CFileResult::eFailed, errno);
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return MakeResult(CFileResult::eNotFile);
  }
  if (expected != nullptr && !(IdentityOf(info).m_Id == *expected)) {
    close(fd);
    return MakeResult(CFileResult::eTakenMeanwhile);
  }
  if (!LockAsLive(fd)) {
    close(fd);
    return MakeResult(CFileResult::eInUse);
  }
  handle = fd;
  return CFileResult();
}

CFileResult OpenRotatedFile(const std::string& path, TFileHandle& handle) {
  const int fd =
      open(path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return Failure(errno == ELOOP ? CFileResult::eNotFile : CFileResult::eFailed, errno);
  }
  struct stat info;
  CFileResult result;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0 || info.st_nlink != 1 ||
      info.st_uid != geteuid()) {
    result = MakeResult(CFileResult::eTakenMeanwhile);
  } else if (!LockAsLive(fd)) {
    result = MakeResult(CFileResult::eInUse);
  }
  if (!result) {
    close(fd);
    return result;
  }
  handle = fd;
  return result;
}

bool QueryHandleIdentity(TFileHandle handle, CFileIdentity& identity) {
  struct stat info;
  if (handle == kNoFile || fstat(static_cast<int>(handle), &info) != 0) {
    return false;
  }
  identity = IdentityOf(info);
  identity.m_Birth = BirthOf(static_cast<int>(handle), "");
  return true;
}

std::size_t WriteToFile(TFileHandle handle, const char* data, std::size_t length,
                        std::string& reason) {
  std::size_t written = 0;
  while (written < length) {
    const ssize_t put = write(static_cast<int>(handle), data + written, length - written);
    if (put > 0) {
      written += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) {
      continue;
    }
    reason = put < 0 ? ReasonOf(errno) : "the file takes nothing more";
    break;
  }
  return written;
}

std::size_t WriteOnce(TFileHandle handle, const char* data, std::size_t length) {
  const ssize_t put = write(static_cast<int>(handle), data, length);
  return put > 0 ? static_cast<std::size_t>(put) : 0;
}

void CloseFile(TFileHandle handle) {
  if (handle != kNoFile) {
    close(static_cast<int>(handle));
  }
}

CFileResult PlaceLogFile(TFileHandle& handle, const std::string& from, const std::string& to) {
  (void)handle;  // an open file keeps its handle through a rename on POSIX
  return Place(from, to);
}

CFileResult CopyLogFile(TFileHandle handle, const std::string& to, TFileHandle& copy) {
  // What is at the final name is looked at first, so that a move that cannot be made leaves
  // even the directory as it was.
  bool bFree = false;
  CFileResult result = LookAtTarget(to, bFree);
  if (!result) {
    return result;
  }
  RemoveLeftoverCopies(to);
  // The copy being made: closed, and its name (if it has one yet) removed, unless it is kept,
  // whatever ends the copy (an exception included).
  struct CCopy {
    int m_Fd = -1;
    std::string m_Name;
    ~CCopy() {
      if (!m_Name.empty()) {
        unlink(m_Name.c_str());
      }
      if (m_Fd >= 0) {
        close(m_Fd);
      }
    }
  } made;
  int error = 0;
  made.m_Fd = OpenCopy(to, made.m_Name, error);
  if (made.m_Fd < 0) {
    return Failure(CFileResult::eFailed, error);
  }
  if (!LockAsLive(made.m_Fd)) {
    return Failure(CFileResult::eFailed, errno);
  }
  const std::string problem = CopyContent(static_cast<int>(handle), made.m_Fd);
  if (!problem.empty()) {
    return MakeResult(CFileResult::eFailed, problem);
  }
  if (made.m_Name.empty()) {
    // Whole now: named at the final name at once when it is free (a link never replaces),
    // else beside it, to be placed like any file.
    if (bFree && NameUnnamed(made.m_Fd, to)) {
      fcntl(made.m_Fd, F_SETFL, fcntl(made.m_Fd, F_GETFL) | O_APPEND);
      copy = std::exchange(made.m_Fd, -1);
      return result;
    }
    for (unsigned attempt = 0;; ++attempt) {
      const std::string name = CopyNameBeside(to, attempt);
      if (NameUnnamed(made.m_Fd, name)) {
        made.m_Name = name;
        break;
      }
      if (errno != EEXIST || attempt == 1000) {
        return Failure(CFileResult::eFailed, errno);
      }
    }
  }
  result = Place(made.m_Name, to);
  if (!result) {
    return result;
  }
  made.m_Name.clear();
  fcntl(made.m_Fd, F_SETFL, fcntl(made.m_Fd, F_GETFL) | O_APPEND);
  copy = std::exchange(made.m_Fd, -1);
  return result;
}

void RemoveLeftoverCopies(const std::string& to) {
  const std::string directory = DirectoryOfName(to);
  const std::string stem = to.substr(to.find_last_of('/') + 1) + kCopyMark;
  DIR* entries = opendir(directory.empty() ? "/" : directory.c_str());
  if (entries == nullptr) {
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    if (std::strncmp(entry->d_name, stem.c_str(), stem.size()) != 0) {
      continue;
    }
    const std::string path = directory + "/" + entry->d_name;
    const int fd = OpenToLookAt(path);
    if (fd < 0) {
      continue;
    }
    struct stat opened;
    struct stat named;
    // A copy under way holds its lock; one whose process ended holds none.
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid() &&
        LockAsLive(fd) && lstat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino &&
        named.st_dev == opened.st_dev) {
      unlink(path.c_str());
    }
    close(fd);
  }
  closedir(entries);
}

bool RemoveOwnFile(const std::string& path, const CFileIdentity& identity) {
  struct stat entry;
  if (lstat(path.c_str(), &entry) != 0) {
    return false;
  }
  const CFileIdentity found = IdentityOf(entry);
  const unsigned long long birth = BirthOf(AT_FDCWD, path.c_str());
  if (!(found.m_Id == identity.m_Id) ||
      (birth != 0 && identity.m_Birth != 0 && birth != identity.m_Birth)) {
    return false;
  }
  return unlink(path.c_str()) == 0;
}

std::string MakeAbsoluteName(const std::string& path) {
  if (path.empty()) {
    return path;
  }
  std::string absolute = path;
  if (path[0] != '/') {
    // The process's working directory, as the system gives it (getcwd).
    std::error_code error;
    const std::string directory = std::filesystem::current_path(error).string();
    if (error || directory.empty()) {
      return path;
    }
    absolute = directory + "/" + path;
  }
  // Its components, without "." and empty ones; the part up to the last "..", if any, is
  // resolved on the file system.
  std::string result;
  std::size_t resolvedUpTo = 0;
  std::size_t lastParent = std::string::npos;
  for (std::size_t at = 0; at <= absolute.size();) {
    const std::size_t end = std::min(absolute.find('/', at), absolute.size());
    if (absolute.compare(at, end - at, "..") == 0 && end - at == 2) {
      lastParent = end;
    }
    at = end + 1;
  }
  if (lastParent != std::string::npos) {
    char* resolved = realpath(absolute.substr(0, lastParent).c_str(), nullptr);
    if (resolved == nullptr) {
      return absolute;  // leads nowhere: whatever uses it fails, as with the name given
    }
    result = resolved;
    free(resolved);
    if (result == "/") {
      result.clear();
    }
    resolvedUpTo = lastParent;
  }
  for (std::size_t at = resolvedUpTo; at < absolute.size();) {
    const std::size_t end = std::min(absolute.find('/', at), absolute.size());
    const std::string component = absolute.substr(at, end - at);
    if (!component.empty() && component != ".") {
      result += "/" + component;
    }
    at = end + 1;
  }
  return result.empty() ? std::string("/") : result;
}

std::string DirectoryOfName(const std::string& path) {
  const std::size_t separator = path.find_last_of('/');
  if (separator == std::string::npos) {
    return std::string();
  }
  return separator == 0 ? std::string("/") : path.substr(0, separator);
}

const char* TextLineEnd() {
  return "\n";
}

}  // namespace NLogOs
