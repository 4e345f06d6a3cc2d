// The operating-system layer on POSIX systems (dlopen); builds on every Unix. The executable's
// path comes from /proc/self/exe where the system has it; elsewhere it is "" and Tcl finds the
// executable from argv[0] instead.

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "Module.h"

namespace NHexmorOs {

void* OpenModule(const std::string& path, std::string& error) {
  // RTLD_NOW: a module with unresolved symbols fails here, with a reason, not at a later call.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    error = reason != nullptr ? reason : "unknown error";
  }
  return module;
}

TModuleEntry FindEntry(void* module, const char* name) {
  void* symbol = dlsym(module, name);
  return reinterpret_cast<TModuleEntry>(symbol);
}

std::string ExecutablePath() {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) {
    return std::string();
  }
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

bool IsInputTerminal() {
  return isatty(STDIN_FILENO) != 0;
}

void IgnoreFileSizeSignal() {
  signal(SIGXFSZ, SIG_IGN);
}

namespace {

void (*g_EndingHandler)(int) = nullptr;
// Written once by the first ending signal, so WaitForInput wakes even when the signal came
// just before it began to wait.
int g_EndingPipe[2] = {-1, -1};
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Which of them are caught: those ignored from the start stay so.
volatile std::sig_atomic_t g_Caught[std::size(kEndingSignals)] = {};

void OnEndingSignal(int number) {
  const int saved = errno;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (g_Caught[i] != 0) {
      signal(kEndingSignals[i], SIG_DFL);
    }
  }
  g_EndingHandler(number);
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(g_EndingPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void CatchEndingSignals(void (*handler)(int)) {
  if (g_EndingPipe[0] < 0 && pipe(g_EndingPipe) == 0) {
    for (int end : g_EndingPipe) {
      fcntl(end, F_SETFD, FD_CLOEXEC);
      fcntl(end, F_SETFL, O_NONBLOCK);
    }
  }
  g_EndingHandler = handler;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    const int number = kEndingSignals[i];
    // One ignored from the start stays ignored (as "nohup" leaves SIGHUP).
    struct sigaction before {};
    if (sigaction(number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
      continue;
    }
    g_Caught[i] = 1;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int each : kEndingSignals) {
      sigaddset(&action.sa_mask, each);
    }
    sigaction(number, &action, nullptr);
  }
}

void WaitForInput() {
  pollfd waits[] = {{STDIN_FILENO, POLLIN, 0}, {g_EndingPipe[0], POLLIN, 0}};
  const nfds_t count = g_EndingPipe[0] >= 0 ? 2 : 1;
  while (poll(waits, count, -1) < 0 && errno == EINTR) {
    if (count == 2) {
      continue;  // the pipe tells whether it was an ending signal
    }
    return;
  }
}

void EndBySignal(int number) {
  signal(number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(number);
  std::_Exit(128 + number);
}

}  // namespace NHexmorOs
