// The per-OS layer of the path utilities for POSIX systems: POSIX.1-2008 calls only.

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "Platform.h"

namespace NPlatform {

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

bool EntryExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::string WhyDirectoryUnreadable(const std::string& directory) {
  DIR* stream = opendir(directory.c_str());
  if (stream != nullptr) {
    closedir(stream);
    return std::string();
  }
  // No such entry, no directory, a link cycle or a name too long: no directory is there (a
  // name too long for the system is reported where a listing meets it).
  const int error = errno;
  return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG
             ? std::string()
             : std::strerror(error);
}

unsigned LongestPathName() {
#ifdef PATH_MAX
  return PATH_MAX;
#else
  return 4096;
#endif
}

}  // namespace NPlatform
