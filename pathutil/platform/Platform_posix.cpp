// The per-OS layer for POSIX systems. Uses only POSIX.1-2008 calls (plus mkstemps, which
// glibc, musl and the BSDs provide), so it builds on every Unix.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "Platform.h"

namespace NPlatform {

namespace {

// The directory for temporary files: TMPDIR when it is set and not empty, else /tmp.
std::string TempDirectory() {
  const char* dir = getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') {
    return "/tmp";
  }
  std::string result = dir;
  while (result.size() > 1 && result.back() == '/') {
    result.pop_back();
  }
  return result;
}

// The identity that `info` gives of a file.
TFileIdentity IdentityOf(const struct stat& info) {
  TFileIdentity identity;
  identity.m_Volume = static_cast<unsigned long long>(info.st_dev);
  identity.m_Index = static_cast<unsigned long long>(info.st_ino);
  identity.m_Size = static_cast<unsigned long long>(info.st_size);
  return identity;
}

}  // namespace

std::string CreateTempFile(const char* prefix, const char* extension) {
  std::string suffix;
  if (extension != nullptr && *extension != '\0') {
    suffix = std::string(".") + extension;
  }
  std::string pattern = TempDirectory() + "/" + (prefix ? prefix : "") + "XXXXXX" + suffix;
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkstemps opens with O_CREAT | O_EXCL and mode 0600: it never reuses an existing file and
  // never follows a link planted at the chosen name.
  int fd = mkstemps(buffer.data(), static_cast<int>(suffix.size()));
  if (fd < 0) {
    return std::string();
  }
  close(fd);
  return std::string(buffer.data());
}

TCreateResult CreateNewFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return errno == EEXIST ? TCreateResult::eExists : TCreateResult::eFailed;
  }
  close(fd);
  return TCreateResult::eCreated;
}

bool QueryShortPathName(const std::string&, std::string&, unsigned) {
  // POSIX file systems have no short names.
  return false;
}

bool IsUNCPath(const std::string& path) {
  // "\\?\UNC\server..." is the long form of a UNC name.
  static const char kLongPrefix[] = "\\\\?\\UNC\\";
  const size_t longLength = sizeof(kLongPrefix) - 1;
  if (path.compare(0, longLength, kLongPrefix) == 0) {
    return true;
  }
  // Any other "\\?" name is a long local name, not a network one.
  return path.size() >= 2 && path[0] == '\\' && path[1] == '\\' &&
         (path.size() == 2 || path[2] != '?');
}

bool GrantEveryoneFullAccess(const char* objectName) {
  if (objectName == nullptr) {
    return false;
  }
  struct stat info;
  if (stat(objectName, &info) != 0) {
    return false;
  }
  const mode_t everyone = S_IRWXU | S_IRWXG | S_IRWXO;
  return chmod(objectName, (info.st_mode & 07000) | everyone) == 0;
}

std::string QueryWorkingDirectory(unsigned) {
  // The buffer grows to the real length of the path; POSIX has no fixed limit to respect.
  std::vector<char> buffer(256);
  while (true) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      return std::string(buffer.data());
    }
    if (errno != ERANGE || buffer.size() > (1u << 20)) {
      return std::string();
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool QueryFileIdentity(const std::string& path, TFileIdentity& identity) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    return false;
  }
  identity = IdentityOf(info);
  return true;
}

TReadBackHandle OpenReadBack(const std::string& path, TFileIdentity& identity) {
  // Never waits: a name that leads to a pipe or a device opens at once instead of blocking
  // the log, and is refused, since only a regular file has an end to read back to.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return kNoReadBack;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return kNoReadBack;
  }
  identity = IdentityOf(info);
  return fd;
}

bool ReadBackToEnd(TReadBackHandle handle, unsigned long long offset, std::string& text) {
  if (handle == kNoReadBack) {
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

void CloseReadBack(TReadBackHandle handle) {
  if (handle != kNoReadBack) {
    close(static_cast<int>(handle));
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

}  // namespace NPlatform
