// The log layer for POSIX systems. Uses POSIX.1-2008 calls plus mkstemps and flock, which
// glibc, musl and the BSDs provide, so it builds on every Unix; where the system offers a rename
// that never replaces (renameat2 on Linux), it is used, else a hard link stands in for it.

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "LogOs.h"

namespace NLogOs {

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
  identity.m_Volume = static_cast<unsigned long long>(info.st_dev);
  identity.m_Index = static_cast<unsigned long long>(info.st_ino);
  identity.m_Size = static_cast<unsigned long long>(info.st_size);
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
  CFileResult result;
  result.m_Code = code;
  result.m_Reason = ReasonOf(error);
  return result;
}

CFileResult Failure(CFileResult::TCode code, const std::string& reason) {
  CFileResult result;
  result.m_Code = code;
  result.m_Reason = reason;
  return result;
}

// Marks the open file as a live log: an exclusive advisory lock, given up when the handle
// closes. False when another handle holds it.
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

// Whether what lstat found at a final name may be replaced: a regular file or a link to
// anything but a directory. Anything else fails with eNotFile.
CFileResult CheckReplaceable(const std::string& to, const struct stat& entry) {
  if (S_ISLNK(entry.st_mode)) {
    struct stat target;
    if (stat(to.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
      return Failure(CFileResult::eNotFile, "a link to a directory is in the way");
    }
    return CFileResult();
  }
  if (S_ISDIR(entry.st_mode)) {
    return Failure(CFileResult::eNotFile, "a directory is in the way");
  }
  if (!S_ISREG(entry.st_mode)) {
    return Failure(CFileResult::eNotFile, "a pipe, socket or device is in the way");
  }
  return CFileResult();
}

// The directory of `path` opened and locked, so that the moves of every log into it, from any
// process, look at a final name and rename to it one at a time. -1 when it cannot be opened
// (the rename that follows then reports why).
int LockDirectoryOf(const std::string& path) {
  const std::string directory = DirectoryOfName(path);
  const int fd =
      open(directory.empty() ? "/" : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  return fd;
}

class CDirectoryLock {
 public:
  explicit CDirectoryLock(const std::string& path) : m_Fd(LockDirectoryOf(path)) {}
  ~CDirectoryLock() {
    if (m_Fd >= 0) {
      close(m_Fd);
    }
  }
  CDirectoryLock(const CDirectoryLock&) = delete;
  CDirectoryLock& operator=(const CDirectoryLock&) = delete;

 private:
  int m_Fd;
};

// Renames `from` to `to` when nothing is at `to`. Done, eExists when something is there (or
// came meanwhile), or the failure.
CFileResult PlaceAtFreeName(const std::string& from, const std::string& to) {
  struct stat entry;
  if (lstat(to.c_str(), &entry) == 0) {
    return Failure(CFileResult::eExists, "the name is taken");
  }
  if (errno != ENOENT) {
    return Failure(CFileResult::eFailed, errno);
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
  // live log.
  CDirectoryLock lock(to);
  struct stat entry;
  if (lstat(to.c_str(), &entry) != 0) {
    free = PlaceAtFreeName(from, to);
    if (free.m_Code == CFileResult::eExists) {
      return Failure(CFileResult::eInUse, "another file took the name meanwhile");
    }
    return free;
  }
  CFileResult replaceable = CheckReplaceable(to, entry);
  if (!replaceable) {
    return replaceable;
  }
  if (S_ISREG(entry.st_mode)) {
    // A regular file is replaced only when no live log holds it. (Should a pipe take its place
    // meanwhile, the open does not wait for a writer.)
    const int fd = open(to.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      const bool bLive = !LockAsLive(fd);
      close(fd);
      if (bLive) {
        return Failure(CFileResult::eInUse, "the live log of another host is there");
      }
    }
  }
  if (rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    return Failure(error == EXDEV ? CFileResult::eCrossDevice : CFileResult::eFailed, error);
  }
  return CFileResult();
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
    return Failure(CFileResult::eFailed, "\"" + directory + "\": " + ReasonOf(errno));
  }
  CFileResult result = TakeCreated(fd, handle);
  if (result) {
    name = pattern;
  } else {
    unlink(pattern.c_str());
  }
  return result;
}

CFileResult OpenLogFile(const std::string& path, const CFileIdentity* expected,
                        TFileHandle& handle) {
  // Opened for reading and writing, a pipe opens at once, with no peer to wait for.
  const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return Failure(errno == ELOOP ? CFileResult::eNotFile : CFileResult::eFailed, errno);
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return Failure(CFileResult::eNotFile, "not a regular file");
  }
  const CFileIdentity found = IdentityOf(info);
  if (expected != nullptr &&
      (found.m_Volume != expected->m_Volume || found.m_Index != expected->m_Index)) {
    close(fd);
    return Failure(CFileResult::eNotFile, "another file took the name");
  }
  if (!LockAsLive(fd)) {
    close(fd);
    return Failure(CFileResult::eInUse, "the live log of another host is there");
  }
  handle = fd;
  return CFileResult();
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

void CloseFile(TFileHandle handle) {
  if (handle != kNoFile) {
    close(static_cast<int>(handle));
  }
}

int g_TestReopenFailures = 0;  // never read: the handle survives a rename here

CFileResult PlaceLogFile(TFileHandle& handle, const std::string& from, const std::string& to) {
  (void)handle;  // an open file keeps its handle through a rename on POSIX
  return Place(from, to);
}

CFileResult CopyLogFile(TFileHandle handle, const std::string& to, TFileHandle& copy) {
  // What is at the final name is looked at first, so that a move that cannot be made leaves
  // even the directory as it was.
  struct stat entry;
  if (lstat(to.c_str(), &entry) == 0) {
    CFileResult replaceable = CheckReplaceable(to, entry);
    if (!replaceable) {
      return replaceable;
    }
  } else if (errno != ENOENT) {
    return Failure(CFileResult::eFailed, errno);
  }
  std::string pattern = to + ".XXXXXX";
  const int fd = mkostemp(pattern.data(), O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    return Failure(CFileResult::eFailed, errno);
  }
  TFileHandle made = kNoFile;
  CFileResult result = TakeCreated(fd, made);
  if (result) {
    std::string content;
    if (!ReadBackToEnd(handle, 0, content)) {
      result = Failure(CFileResult::eFailed, errno);
    } else if (std::string reason;
               WriteToFile(made, content.data(), content.size(), reason) != content.size()) {
      result = Failure(CFileResult::eFailed, reason.c_str());
    } else {
      result = Place(pattern, to);
    }
  }
  if (!result) {
    unlink(pattern.c_str());
    CloseFile(made);
    return result;
  }
  copy = made;
  return result;
}

bool RemoveOwnFile(const std::string& path, const CFileIdentity& identity) {
  struct stat entry;
  if (lstat(path.c_str(), &entry) != 0) {
    return false;
  }
  const CFileIdentity found = IdentityOf(entry);
  const unsigned long long birth = BirthOf(AT_FDCWD, path.c_str());
  if (found.m_Volume != identity.m_Volume || found.m_Index != identity.m_Index ||
      (birth != 0 && identity.m_Birth != 0 && birth != identity.m_Birth)) {
    return false;
  }
  return unlink(path.c_str()) == 0;
}

std::string MakeAbsoluteName(const std::string& path) {
  if (path.empty() || path[0] == '/') {
    return path;
  }
  // The process's working directory, as the system gives it (getcwd).
  std::error_code error;
  std::string directory = std::filesystem::current_path(error).string();
  if (error || directory.empty()) {
    return path;
  }
  std::string relative = path;
  while (relative.size() >= 2 && relative[0] == '.' && relative[1] == '/') {
    relative.erase(0, relative.find_first_not_of('/', 1));
  }
  if (relative == ".") {
    return directory;
  }
  if (directory.back() != '/') {
    directory += '/';
  }
  return directory + relative;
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
