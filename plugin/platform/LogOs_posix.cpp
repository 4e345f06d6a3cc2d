// The log layer's primitives for POSIX systems (LogOsSystem.h). Uses POSIX.1-2008 calls plus
// mkostemps and flock, which glibc, musl and the BSDs provide, so it builds on every Unix; where
// the system offers a rename that never replaces (renameat2 on Linux), it is used, else a hard
// link stands in for it.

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
#include <vector>

#include "LogOs.h"
#include "LogOsSeams.h"
#include "LogOsSystem.h"

namespace NLogOs {

namespace NSystem {

namespace {

int Fd(TFileHandle handle) {
  return static_cast<int>(handle);
}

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

// The directory of an absolute name, "/" for the root.
std::string DirectoryOf(const std::string& path) {
  const std::string directory = DirectoryOfName(path);
  return directory.empty() ? std::string("/") : directory;
}

TError Result(int returned) {
  return returned == 0 ? 0 : static_cast<TError>(errno);
}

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
unsigned long long BirthOf(int directory, const char* path, int follow) {
#if defined(__linux__) && defined(STATX_BTIME)
  struct statx info;
  const int flags = follow | (*path == '\0' ? AT_EMPTY_PATH : 0);
  if (statx(directory, path, flags, STATX_BTIME, &info) == 0 && (info.stx_mask & STATX_BTIME)) {
    return static_cast<unsigned long long>(info.stx_btime.tv_sec) * 1000000000ull +
           info.stx_btime.tv_nsec;
  }
#else
  (void)directory;
  (void)path;
  (void)follow;
#endif
  return 0;
}

#ifdef F_OFD_SETLK
// Where the layer's own lock mark lies: a byte no file reaches.
constexpr off_t kLayerMarkAt = static_cast<off_t>(1) << 62;

// The lock of `type` on the layer's mark byte.
struct flock LayerMarkLock(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kLayerMarkAt;
  lock.l_len = 1;
  return lock;
}
#endif

// Takes (F_RDLCK) or gives up (F_UNLCK) the layer's own mark on the open file; false where it
// cannot be had (no open-file-description locks, or a file system without byte-range locks).
bool LayerMark(TFileHandle handle, short type) {
#ifdef F_OFD_SETLK
  struct flock lock = LayerMarkLock(type);
  return fcntl(Fd(handle), F_OFD_SETLK, &lock) == 0;
#else
  (void)handle;
  (void)type;
  return false;
#endif
}

// Opens a descriptor to look at `path`: never through a link, never waiting on a pipe.
int OpenToLookAt(const char* path) {
  return open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

}  // namespace

const bool kRenameReplacesOpenFile = true;

TErrorKind KindOf(TError error) {
  switch (error) {
    case 0:
      return TErrorKind::eNone;
    case ENOENT:
    case ENOTDIR:
      return TErrorKind::eNotFound;
    case EEXIST:
      return TErrorKind::eExists;
    case EXDEV:
      return TErrorKind::eCrossDevice;
    case EWOULDBLOCK:
      return TErrorKind::eLocked;
    case ELOOP:
      return TErrorKind::eNotRegular;
    case EINTR:
      return TErrorKind::eInterrupted;
    default:
      return TErrorKind::eOther;
  }
}

std::string SystemText(TError error) {
  return std::strerror(static_cast<int>(error));
}

TError LookAt(const std::string& path, TEntry& entry) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) {
    entry = TEntry::eNothing;
    return errno == ENOENT ? 0 : static_cast<TError>(errno);
  }
  if (S_ISLNK(info.st_mode)) {
    struct stat target;
    entry = stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode) ? TEntry::eDirectoryLink
                                                                        : TEntry::eLink;
  } else if (S_ISDIR(info.st_mode)) {
    entry = TEntry::eDirectory;
  } else if (S_ISREG(info.st_mode)) {
    entry = TEntry::eRegular;
  } else {
    entry = TEntry::eSpecial;
  }
  return 0;
}

TError StatName(const std::string& path, CFileIdentity& identity) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    return static_cast<TError>(errno);
  }
  identity = IdentityOf(info);
  identity.m_Id.m_Birth = BirthOf(AT_FDCWD, path.c_str(), 0);
  return 0;
}

TError StatHandle(TFileHandle handle, CHandleStat& stat) {
  struct stat info;
  if (fstat(Fd(handle), &info) != 0) {
    return static_cast<TError>(errno);
  }
  stat.m_Identity = IdentityOf(info);
  stat.m_Identity.m_Id.m_Birth = BirthOf(Fd(handle), "", AT_SYMLINK_NOFOLLOW);
  stat.m_bRegular = S_ISREG(info.st_mode);
  stat.m_bDirectory = S_ISDIR(info.st_mode);
  stat.m_bOwn = info.st_uid == geteuid();
  stat.m_bCopyUnderWay = (info.st_mode & 07777) == 0;
  return 0;
}

TError CreateNew(const std::string& path, TFileHandle& handle) {
  // O_EXCL fails on any entry at the name, a link included, dangling or not.
  const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    return static_cast<TError>(errno);
  }
  handle = fd;
  return 0;
}

TError CreateTemp(const std::string& prefix, const std::string& suffix, std::string& name,
                  std::string& directory, TFileHandle& handle) {
  directory = TempDirectory();
  std::string pattern = directory + "/" + prefix + "XXXXXX" + suffix;
  // mkostemps opens with O_CREAT | O_EXCL and mode 0600: it never reuses an existing file and
  // never follows a link planted at the chosen name.
  const int fd = mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    return static_cast<TError>(errno);
  }
  name = pattern;
  handle = fd;
  return 0;
}

TError OpenExisting(const std::string& path, bool bLookOnly, TFileHandle& handle) {
  // Opened for reading and writing, a pipe opens at once, with no peer to wait for.
  const int fd =
      bLookOnly
          ? OpenToLookAt(path.c_str())
          : open(path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return static_cast<TError>(errno);
  }
  handle = fd;
  return 0;
}

TError MarkLive(TFileHandle handle) {
  while (flock(Fd(handle), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) {
      return static_cast<TError>(errno == EAGAIN ? EWOULDBLOCK : errno);
    }
  }
  // The layer's own mark only once the flock is had: one who merely tries the flock (a second
  // placement waiting) never looks like its holder. Whoever finds the flock in the instant
  // before the mark takes the holder for another program: a refusal either way.
  LayerMark(handle, F_RDLCK);
  return 0;
}

bool IsMarkedByLayer(TFileHandle handle) {
#ifdef F_OFD_GETLK
  struct flock lock = LayerMarkLock(F_WRLCK);
  if (fcntl(Fd(handle), F_OFD_GETLK, &lock) == 0) {
    return lock.l_type != F_UNLCK;
  }
#else
  (void)handle;
#endif
  return true;  // cannot tell: taken for the layer's, as before there was a mark
}

void Close(TFileHandle handle) {
  if (handle != kNoFile) {
    close(Fd(handle));
  }
}

TError ReadAt(TFileHandle handle, unsigned long long offset, char* data, std::size_t size,
              std::size_t& got) {
  got = 0;
  const ssize_t read = pread(Fd(handle), data, size, static_cast<off_t>(offset));
  if (read < 0) {
    return static_cast<TError>(errno);
  }
  got = static_cast<std::size_t>(read);
  return 0;
}

TError WriteOnce(TFileHandle handle, const char* data, std::size_t length, std::size_t& put) {
  const ssize_t written = write(Fd(handle), data, length);
  put = written > 0 ? static_cast<std::size_t>(written) : 0;
  return written < 0 ? static_cast<TError>(errno) : 0;
}

namespace {

// Puts the file opened at `to` (no link followed, the very file `handle` is on, by CFileId) in
// the place of `handle`'s descriptor, keeping its number, and moves the live mark onto it.
TError TakeOverAt(TFileHandle handle, const std::string& to) {
  const int fd =
      open(to.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return static_cast<TError>(errno);
  }
  CHandleStat held;
  CHandleStat opened;
  TError error = StatHandle(handle, held);
  if (error == 0) {
    error = StatHandle(fd, opened);
  }
  if (error == 0 && !(held.m_Identity.m_Id == opened.m_Identity.m_Id)) {
    error = EEXIST;  // another file took the name meanwhile
  }
  if (error == 0) {
    // Where both names are one node, the mark is one too: given up first, then taken anew.
    flock(Fd(handle), LOCK_UN);
    LayerMark(handle, F_UNLCK);
    error = MarkLive(fd);
    if (error != 0) {
      MarkLive(handle);
    } else if (dup3(fd, Fd(handle), O_CLOEXEC) < 0) {
      error = static_cast<TError>(errno);
    }
  }
  close(fd);
  return error;
}

}  // namespace

TError RenameHeld(TFileHandle handle, const std::string& from, const std::string& to,
                  bool bReplace) {
  (void)handle;  // an open file keeps its descriptor through a rename of its name
  if (bReplace) {
    return Result(rename(from.c_str(), to.c_str()));
  }
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  bool bNoReplace = true;
#ifdef LOGGING_TEST_SEAMS
  bNoReplace = !NSeams::g_NoRenameNoReplace;
#endif
  if (!bNoReplace) {
    errno = EINVAL;
  } else if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return static_cast<TError>(errno);
  }
#endif
  // A second name made with link() never replaces; the first one then goes. A file system may
  // give the second name a node of its own (libfuse): the log's handle is moved onto the file
  // as opened at its final name before the first name goes, so that it writes and is seen live
  // there, and the first name's node, closed, leaves no hidden name behind.
  if (link(from.c_str(), to.c_str()) != 0) {
    return static_cast<TError>(errno);
  }
  if (const TError error = TakeOverAt(handle, to)) {
    RemoveHeld(handle, to);
    return error;
  }
  unlink(from.c_str());
  return 0;
}

TError RemoveHeld(TFileHandle handle, const std::string& path) {
  CHandleStat held;
  if (const TError error = StatHandle(handle, held)) {
    return error;
  }
  struct stat named;
  if (lstat(path.c_str(), &named) != 0) {
    return static_cast<TError>(errno);
  }
  CFileId there = IdentityOf(named).m_Id;
  there.m_Birth = BirthOf(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW);
  if (!(there == held.m_Identity.m_Id)) {
    return ENOENT;  // the name leads to another file now
  }
  return Result(unlink(path.c_str()));
}

TError RemoveEntry(const std::string& path) {
  return Result(unlink(path.c_str()));
}

TError OpenUnnamedBeside(const std::string& to, TFileHandle& handle) {
#if defined(__linux__) && defined(O_TMPFILE)
  const int fd = open(DirectoryOf(to).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    return static_cast<TError>(errno);
  }
  handle = fd;
  return 0;
#else
  (void)to;
  (void)handle;
  return EOPNOTSUPP;
#endif
}

TError CreateCopy(const std::string& name, TFileHandle& handle) {
  // No permission bits until it is whole (KeepCopy): the mark that tells the layer's leftover
  // from a user's file of the same name. The descriptor writes whatever the bits say.
  const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0);
  if (fd < 0) {
    return static_cast<TError>(errno);
  }
  handle = fd;
  return 0;
}

TError NameUnnamed(TFileHandle handle, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(Fd(handle));
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return 0;
  }
#if defined(__linux__) && defined(AT_EMPTY_PATH)
  if (errno == ENOENT) {  // no /proc: the call that needs a privilege
    return Result(linkat(Fd(handle), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH));
  }
#endif
  return static_cast<TError>(errno);
}

TError KeepCopy(TFileHandle& handle) {
  if (fchmod(Fd(handle), 0600) != 0) {
    return static_cast<TError>(errno);
  }
  const int flags = fcntl(Fd(handle), F_GETFL);
  return flags < 0 ? static_cast<TError>(errno)
                   : Result(fcntl(Fd(handle), F_SETFL, flags | O_APPEND));
}

TError CopyBlock(TFileHandle from, TFileHandle to, unsigned long long offset, std::size_t size,
                 std::size_t& copied) {
  copied = 0;
#if defined(__linux__)
  // Within the kernel where it can; else (not between these files) read and write.
  loff_t at = static_cast<loff_t>(offset);
  const ssize_t put = copy_file_range(Fd(from), &at, Fd(to), nullptr, size, 0);
  if (put >= 0) {
    copied = static_cast<std::size_t>(put);
    return 0;
  }
  if (errno == EINTR || errno == ENOSPC || errno == EFBIG || errno == EIO || errno == EDQUOT) {
    return static_cast<TError>(errno);
  }
#endif
  std::vector<char> block(size);
  std::size_t got = 0;
  if (const TError error = ReadAt(from, offset, block.data(), size, got)) {
    return error;
  }
  for (std::size_t written = 0; written < got;) {
    std::size_t put = 0;
    const TError error = WriteOnce(to, block.data() + written, got - written, put);
    written += put;
    if (error != 0 && error != EINTR) {
      return error;
    }
    if (error == 0 && put == 0) {
      return ENOSPC;
    }
  }
  copied = got;
  return 0;
}

void ListBeside(const std::string& to, const std::string& stem, std::vector<std::string>& names) {
  const std::string directory = DirectoryOf(to);
  DIR* entries = opendir(directory.c_str());
  if (entries == nullptr) {
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    if (std::strncmp(entry->d_name, stem.c_str(), stem.size()) == 0) {
      names.push_back((directory == "/" ? std::string() : directory) + "/" + entry->d_name);
    }
  }
  closedir(entries);
}

unsigned long ProcessNumber() {
  return static_cast<unsigned long>(getpid());
}

// The lock of every entry in a directory: an advisory lock on the directory itself.
CPlacementLock::~CPlacementLock() {
  if (m_Lock >= 0) {
    close(static_cast<int>(m_Lock));
  }
}

TError CPlacementLock::Try(const std::string& to) {
  if (m_Lock < 0) {
    const int fd = open(DirectoryOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      return static_cast<TError>(errno);
    }
    m_Lock = fd;
  }
  const TError error = MarkLive(m_Lock);
  m_bHeld = error == 0;
  return error;
}

bool CPlacementLock::IsHeldByLayer() const {
  return m_Lock < 0 || IsMarkedByLayer(m_Lock);
}

}  // namespace NSystem

// The message road: one system call, nothing around it.
std::size_t WriteOnce(TFileHandle handle, const char* data, std::size_t length) {
  const ssize_t put = write(static_cast<int>(handle), data, length);
  return put > 0 ? static_cast<std::size_t>(put) : 0;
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
