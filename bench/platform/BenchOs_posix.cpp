// The benchmarks' system calls for POSIX systems (POSIX.1-2008 only; /proc/self/statm, status
// and clear_refs where the system has them).

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "BenchOs.h"

// Thin wrappers over POSIX calls that keep no state between calls; those returning a value signal
// failure with -1, false or an empty string. Memory figures are parsed from text under /proc. To
// measure a peak, call ResetPeakResident, do the work, then read PeakResidentKilobytes.
// RunSilently passes environ on, so its child sees what SetEnvironment set.
extern char** environ;

namespace NBenchOs {

int OpenForAppend(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
}

long WriteOnce(int fd, const char* data, std::size_t size) {
  return static_cast<long>(write(fd, data, size));
}

void CloseFile(int fd) {
  close(fd);
}

bool CreateEmptyFile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    return false;
  }
  close(fd);
  return true;
}

std::string MakeUniqueDirectory(const std::string& base, const std::string& prefix) {
  std::string pattern = base + "/" + prefix + "XXXXXX";
  // mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    return std::string();
  }
  return std::string(buffer.data());
}

long ResidentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long sizePages = 0;
  long residentPages = 0;
  if (!(statm >> sizePages >> residentPages)) {
    return -1;
  }
  // statm counts pages: with 4096-byte pages, 300 resident pages give 300 * 4 = 1200.
  return residentPages * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      // strtol skips the blanks after the six-character label and stops at the unit: "VmHWM:  5120
      // kB" gives 5120.
      return std::strtol(line.c_str() + 6, nullptr, 10);
    }
  }
  return -1;
}

bool ResetPeakResident() {
  // Linux: writing 5 to clear_refs sets the peak to the present resident size.
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  // The stream buffers the digit, so a refused write shows in its state only after the flush.
  clear.flush();
  return static_cast<bool>(clear);
}

bool SetEnvironment(const char* name, const std::string& value) {
  return setenv(name, value.c_str(), 1) == 0;
}

int RunSilently(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns an error number, not -1; nonzero means there is no child to wait for.
  if (started != 0) {
    return -1;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

}  // namespace NBenchOs
