// Bad luck for the logs: a full disk, a directory or file that vanishes under an open log, a move
// across file systems, a thousand moves, a million messages. The app runs as the host runs it
// (InitApp, messages broadcast by the host, MoveLogs as a script command), and after each fault:
//   - the host keeps running: it still evaluates scripts and the app still answers GetLogFile;
//   - the failure is reported once as an error message (a fault that is no failure reports
//     nothing);
//   - every message the host handed to the log from the fault on is in the log's file.

#include <gtest/gtest.h>
#include <tcl.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Hexmor.h"
#include "LoggingApp.h"
#include "PluginTest.h"
#include "platform/LogOsSeams.h"

// ---- The operating-system calls that cause the faults ----------------------------------------
// A file-size limit (the disk full for this process), device numbers and unique directories
// need POSIX calls. Where they are missing these helpers answer "none" and the tests that need
// them skip at run time.
#if __has_include(<sys/resource.h>)
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
namespace {
constexpr bool kHaveFileSizeLimit = true;

// Errors of a name's look-up that tell nothing of whether the file is still there.
const std::vector<int> kLookUpErrorsThatTellNothing = {EACCES, EIO, ESTALE};

// While it lives, no file of the process may grow beyond `bytes`; a write past it fails with
// EFBIG instead of raising SIGXFSZ. Both the limit and the signal's handling come back after.
class CFileSizeLimit {
 public:
  explicit CFileSizeLimit(std::uintmax_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_Saved);
    m_PreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_Saved;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    m_bSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~CFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_Saved);
    std::signal(SIGXFSZ, m_PreviousHandler);
  }
  CFileSizeLimit(const CFileSizeLimit&) = delete;
  CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;
  bool IsSet() const { return m_bSet; }

 private:
  rlimit m_Saved{};
  void (*m_PreviousHandler)(int) = SIG_DFL;
  bool m_bSet = false;
};

// The device that holds `path`; 0 when it cannot be read.
unsigned long long DeviceOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? static_cast<unsigned long long>(status.st_dev) : 0;
}

// A new directory with a unique name inside `parent`; "" when none can be made.
std::string MakeUniqueDirectory(const std::string& parent) {
  std::string pattern = parent + "/logFaults-XXXXXX";
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}
}  // namespace
#else
namespace {
constexpr bool kHaveFileSizeLimit = false;
const std::vector<int> kLookUpErrorsThatTellNothing;
class CFileSizeLimit {
 public:
  explicit CFileSizeLimit(std::uintmax_t) {}
  bool IsSet() const { return false; }
};
unsigned long long DeviceOf(const std::string&) {
  return 0;
}
std::string MakeUniqueDirectory(const std::string&) {
  return std::string();
}
}  // namespace
#endif

// Heap in use, where AddressSanitizer keeps freed blocks in quarantine and the resident size
// would grow for that alone.
#if defined(__SANITIZE_ADDRESS__)
#define LOGGING_FAULTS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LOGGING_FAULTS_ASAN 1
#endif
#endif
#ifdef LOGGING_FAULTS_ASAN
// The sanitizer runtime's count of live heap bytes (declared here: GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

namespace fs = std::filesystem;

// The number of open file descriptors; -1 where /proc/self/fd does not list them (a Windows
// program has handles, and under Wine that folder shows the emulator's own descriptors).
long OpenDescriptors() {
  if (fs::path::preferred_separator != '/') {
    return -1;
  }
  std::error_code error;
  fs::directory_iterator entries("/proc/self/fd", error);
  if (error) {
    return -1;
  }
  long count = 0;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    ++count;
  }
  return count;
}

// Memory in use in bytes: live heap under AddressSanitizer, else the resident size from
// /proc/self/statm; -1 where neither can be read.
long long MemoryInUse() {
#ifdef LOGGING_FAULTS_ASAN
  return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
  std::ifstream statm("/proc/self/statm");
  long long pages = 0;
  long long resident = 0;
  if (!(statm >> pages >> resident)) {
    return -1;
  }
  return resident * 4096;
#endif
}

bool IsMainLogType(int type) {
  return type == 0 || type == 1 || type == 2 || type == 3 || type == 4 || type == 7 || type == 8;
}

class CLogFaultsTest : public CPluginTest {
 protected:
  void SetUp() override {
    CPluginTest::SetUp();
    ASSERT_EQ(InitApp(), eAppSuccess);
    ASSERT_NE(g_pMainLog, nullptr);
    // The file is checked before every message, so the message right after a fault finds it.
    g_pMainLog->m_VerifyInterval = {};
    ClearMessages();
  }

  void TearDown() override {
    // The app's state lives in module-wide pointers; it must not outlive this test's host.
    for (CLogFile** log : {&g_pMainLog, &g_pDebugLog}) {
      delete *log;
      *log = nullptr;
    }
    delete g_pCallBack;
    g_pCallBack = nullptr;
    CPluginTest::TearDown();
  }

  static void Send(const std::string& text, int type = 1) {
    CHexmor::SendMsg(static_cast<NHexmor::TMsgType>(type), text.c_str());
  }

  // Everything the host has handed to the main log since message `from` (an index into
  // m_Messages), reports included, in the order the host sent it.
  std::string LoggedSince(std::size_t from) const {
    std::string text;
    for (std::size_t i = from; i < m_Messages.size(); ++i) {
      if (IsMainLogType(m_Messages[i].first)) {
        text += m_Messages[i].second;
      }
    }
    return text;
  }

  // Runs MoveLogs as a script does, the directory as one word.
  bool MoveLogs(const std::string& directory) {
    Tcl_Obj* words[] = {Tcl_NewStringObj("MoveLogs", -1), Tcl_NewStringObj(directory.c_str(), -1)};
    for (Tcl_Obj* word : words) {
      Tcl_IncrRefCount(word);
    }
    const bool ok = Tcl_EvalObjv(Host().GetInterp(), 2, words, TCL_EVAL_GLOBAL) == TCL_OK;
    for (Tcl_Obj* word : words) {
      Tcl_DecrRefCount(word);
    }
    return ok;
  }

  std::string MainLogPath() const { return g_pMainLog != nullptr ? g_pMainLog->GetPath() : ""; }

  void ExpectHostRunning() {
    EXPECT_EQ(Eval("expr {6 * 7}"), "42");
    ASSERT_NE(g_pMainLog, nullptr);
    EXPECT_EQ(Eval("GetLogFile"), g_pMainLog->GetPath());
  }
};

// ---- The disk fills up
// ---------------------------------------------------------------------------

TEST_F(CLogFaultsTest, DiskFullDuringWriteLosesNothingAndReportsOnce) {
  if (!kHaveFileSizeLimit) {
    GTEST_SKIP() << "no file-size limit on this system";
  }
  // The failing write comes with a check of the file (as every message in this fixture), or
  // between two checks.
  for (const bool bBetweenChecks : {false, true}) {
    SCOPED_TRACE(bBetweenChecks ? "between checks" : "with a check");
    g_pMainLog->m_VerifyInterval = bBetweenChecks
                                       ? std::chrono::steady_clock::duration(std::chrono::hours(1))
                                       : std::chrono::steady_clock::duration::zero();
    const std::string earlier = ReadFile(MainLogPath());
    ClearMessages();
    Send("before;");
    const std::uintmax_t size = fs::file_size(MainLogPath());
    {
      CFileSizeLimit full(size + 4);
      ASSERT_TRUE(full.IsSet());
      Send("0123456789;");  // crosses the limit: four bytes fit
      Send("while full;");
    }
    Send("after;");

    EXPECT_EQ(Errors().size(), 1u) << "the failed write is reported, once";
    EXPECT_EQ(ReadFile(MainLogPath()), earlier + LoggedSince(0));
  }
  ExpectHostRunning();
}

// ---- The log's directory or file vanishes -------------------------------------------------------

TEST_F(CLogFaultsTest, DirectoryRemovedOrReplacedWhileOpenLosesNothingAfterward) {
  if (IsWindows()) {
    GTEST_SKIP() << "Windows deletes no file that is open";
  }
  for (const bool bReplaced : {false, true}) {
    SCOPED_TRACE(bReplaced ? "replaced by a file" : "removed");
    const std::string directory = TempPath(bReplaced ? "replaced" : "removed");
    fs::create_directory(directory);
    ASSERT_TRUE(MoveLogs(directory));
    ClearMessages();
    Send("one;");
    fs::remove_all(directory);
    if (bReplaced) {
      WriteFile(directory, "not a directory");
    }
    Send("two;");
    Send("three;");

    EXPECT_EQ(Errors().size(), 1u) << "the lost file is reported, once";
    // The new file also holds what was written since the last check ("one;"), which the lost
    // file alone held.
    EXPECT_EQ(ReadFile(MainLogPath()), LoggedSince(0));
    if (bReplaced) {
      EXPECT_EQ(ReadFile(directory), "not a directory");
    }
  }
  ExpectHostRunning();
}

TEST_F(CLogFaultsTest, FileDeletedWhileOpenLosesNothingAfterward) {
  if (IsWindows()) {
    GTEST_SKIP() << "Windows deletes no file that is open";
  }
  Send("one;");
  fs::remove(MainLogPath());
  const std::size_t fault = m_Messages.size();
  Send("two;");
  Send("three;");

  EXPECT_EQ(Errors().size(), 1u) << "the lost file is reported, once";
  // The new file also holds what was written since the last check ("one;"), which the lost
  // file alone held.
  EXPECT_EQ(ReadFile(MainLogPath()), LoggedSince(fault - 1));
  ExpectHostRunning();
}

TEST_F(CLogFaultsTest, VanishedFileIsNoticedWithinTheCheckInterval) {
  if (IsWindows()) {
    GTEST_SKIP() << "Windows deletes no file that is open";
  }
  g_pMainLog->m_VerifyInterval = std::chrono::milliseconds(100);
  g_pMainLog->CheckFile();
  Send("one;");
  fs::remove(MainLogPath());
  Send("two;");  // most likely before the next check: then only the deleted file holds it
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  Send("three;");

  EXPECT_EQ(Errors().size(), 1u);
  EXPECT_EQ(ReadFile(MainLogPath()), LoggedSince(0)) << "what the deleted file held comes back";
}

TEST_F(CLogFaultsTest, FileIsCheckedBeforeEveryMoveAndBeforeTheLogCloses) {
  if (IsWindows()) {
    GTEST_SKIP() << "Windows deletes no file that is open";
  }
  // No regular check comes in time: only the one before the move, or before the close, can
  // give back what the deleted file alone held.
  g_pMainLog->m_VerifyInterval = std::chrono::hours(1);
  g_pMainLog->CheckFile();
  const std::string first = TempPath("first");
  fs::create_directory(first);
  Send("one;");
  fs::remove(MainLogPath());
  ASSERT_TRUE(MoveLogs(first));
  EXPECT_EQ(ReadFile(first + "/zorv.log"), LoggedSince(0));
  EXPECT_EQ(Errors().size(), 1u);

  ClearMessages();
  g_pMainLog->CheckFile();
  Send("two;");
  const std::string path = MainLogPath();
  fs::remove(path);
  Send("closing", 16);
  EXPECT_EQ(g_pMainLog, nullptr);
  EXPECT_EQ(ReadFile(path).substr(0, 4), "two;");
  EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(CLogFaultsTest, LogMadeAnewNeverTakesWhatStandsAtItsOldName) {
  if (IsWindows()) {
    GTEST_SKIP() << "Windows deletes no file that is open";
  }
  WriteFile(TempPath("victim"), "victim's own");
  // After the log's file was deleted, another file, a link to one, or a dangling link took its
  // name: the log is made anew under a fresh temporary name, and what stands there is left as
  // it was.
  const struct {
    const char* name;
    void (*plant)(const std::string& at, const std::string& victim);
  } cases[] = {
      {"another file", [](const std::string& at, const std::string&) { WriteFile(at, "theirs"); }},
      {"a link to a file",
       [](const std::string& at, const std::string& victim) { fs::create_symlink(victim, at); }},
      {"a dangling link",
       [](const std::string& at, const std::string& victim) {
         fs::create_symlink(victim + "-new", at);
       }},
  };
  std::vector<std::string> fresh;
  std::vector<std::pair<std::string, std::string>> planted;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string directory = TempPath(std::string("logs-") + c.name);
    fs::create_directory(directory);
    ASSERT_TRUE(MoveLogs(directory));
    const std::string old = MainLogPath();
    ClearMessages();
    Send("one;");
    fs::remove(old);
    c.plant(old, TempPath("victim"));
    const std::vector<std::string> before = {ReadFile(old), ReadFile(TempPath("victim"))};
    Send("two;");

    EXPECT_NE(MainLogPath(), old);
    EXPECT_TRUE(g_pMainLog->m_bTemporary) << "a fresh temporary name";
    EXPECT_EQ(ReadFile(MainLogPath()), LoggedSince(0));
    EXPECT_EQ((std::vector<std::string>{ReadFile(old), ReadFile(TempPath("victim"))}), before);
    EXPECT_FALSE(fs::exists(TempPath("victim-new")));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("vanished; logging goes on in"), std::string::npos);
    EXPECT_EQ(Errors()[0].back(), '\n') << "a report is a line of its own";
    if (!IsWindows()) {
      EXPECT_EQ(fs::status(MainLogPath()).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write);
    }
    fresh.push_back(MainLogPath());
    planted.push_back({old, ReadFile(old)});
  }
  ExpectHostRunning();
  // The fresh temporary files are the app's own, removed when it ends like the one it started
  // with; what was planted stays.
  delete g_pMainLog;
  g_pMainLog = nullptr;
  delete g_pCallBack;
  g_pCallBack = nullptr;
  for (const std::string& name : fresh) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(name))) << name;
  }
  for (const auto& [name, contents] : planted) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(name))) << name;
    EXPECT_EQ(ReadFile(name), contents) << name;
  }
  EXPECT_EQ(ReadFile(TempPath("victim")), "victim's own");
}

TEST_F(CLogFaultsTest, DeletedLogTakesUpTheEmptyFileARotationLeftAtItsName) {
  if (IsWindows()) {
    GTEST_SKIP() << "Windows deletes no file that is open";
  }
  // A rotation that deletes the renamed file (compressed at once) leaves an empty file at the
  // name before the log's next check: the log goes on in it, silently, with what only the
  // deleted file held.
  const std::string directory = TempPath("logs");
  fs::create_directory(directory);
  ASSERT_TRUE(MoveLogs(directory));
  const std::string name = MainLogPath();
  ClearMessages();
  Send("one;");
  fs::remove(name);
  WriteFile(name, "");
  Send("two;");

  EXPECT_EQ(MainLogPath(), name);
  EXPECT_FALSE(g_pMainLog->m_bTemporary);
  EXPECT_EQ(ReadFile(name), LoggedSince(0));
  EXPECT_TRUE(Errors().empty());
}

TEST_F(CLogFaultsTest, NameThatCannotBeLookedAtForAMomentIsNoSignTheFileLeft) {
  if (IsWindows()) {
    GTEST_SKIP() << "the errors are POSIX numbers, and Windows deletes no file that is open";
  }
  const std::string directory = TempPath("logs");
  fs::create_directory(directory);
  ASSERT_TRUE(MoveLogs(directory));
  const std::string name = MainLogPath();
  // No search permission for a moment (root is never refused one, so it is made to happen),
  // an I/O error, a network file system's stale handle: the log writes on in its file and
  // looks again. Deleted meanwhile, the file gives back all written since the last sure look.
  for (const int error : kLookUpErrorsThatTellNothing) {
    SCOPED_TRACE(error);
    ClearMessages();
    g_pMainLog->CheckFile();
    Send("one;");
    NLogOs::NSeams::g_NameLookUpError = static_cast<unsigned long>(error);
    Send("two;");
    NLogOs::NSeams::g_NameLookUpError = 0;
    EXPECT_EQ(MainLogPath(), name);
    EXPECT_TRUE(Errors().empty());
    fs::remove(name);
    Send("three;");
    EXPECT_EQ(MainLogPath(), name);
    EXPECT_EQ(ReadFile(name), LoggedSince(0));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("vanished"), std::string::npos);
  }
  // A directory on the way that is a file now: the name leads nowhere, and the log leaves it
  // (at once here: no wait for a rotation's new file).
  g_pMainLog->m_RenameWait = {};
  ClearMessages();
  Send("four;");
  fs::rename(directory, directory + "-old");
  WriteFile(directory, "a file");
  Send("five;");
  EXPECT_NE(MainLogPath(), name);
  const std::string renamed = ReadFile(directory + "-old/zorv.log");
  EXPECT_EQ(renamed.substr(renamed.size() - 5), "four;") << "it stays in the renamed file";
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("was moved away; logging goes on in"), std::string::npos);
}

TEST_F(CLogFaultsTest, RenamedFileIsWrittenOnUntilTheRotationsNewFileComesOrTheWaitEnds) {
  if (IsWindows()) {
    GTEST_SKIP() << "Windows renames no file that is open";
  }
  const std::string directory = TempPath("logs");
  fs::create_directory(directory);
  ASSERT_TRUE(MoveLogs(directory));
  const std::string name = MainLogPath();
  g_pMainLog->m_RenameWait = std::chrono::hours(1);
  ClearMessages();
  // A check between a rotation's rename and the making of its new file: the log makes no file
  // at the name, which the rotation would meet, and takes up the new file once it is there.
  Send("one;");
  fs::rename(name, name + ".1");
  Send("two;");
  EXPECT_FALSE(fs::exists(name)) << "the log made a file at the name";
  WriteFile(name, "");
  Send("three;");
  EXPECT_EQ(ReadFile(name + ".1"), "one;two;");
  EXPECT_EQ(ReadFile(name), "three;");
  EXPECT_EQ(MainLogPath(), name);

  // Nothing comes: once the wait is over, the log makes the file at its name itself.
  g_pMainLog->m_RenameWait = std::chrono::milliseconds(20);
  fs::rename(name, name + ".2");
  Send("four;");
  EXPECT_FALSE(fs::exists(name));
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  Send("five;");
  EXPECT_EQ(ReadFile(name + ".2"), "three;four;");
  EXPECT_EQ(ReadFile(name), "five;");

  // A move does not wait: it moves what is at the name now, not the rotated text.
  const std::string other = TempPath("other");
  fs::create_directory(other);
  g_pMainLog->m_RenameWait = std::chrono::hours(1);
  fs::rename(name, name + ".3");
  ASSERT_TRUE(MoveLogs(other));
  Send("six;");
  EXPECT_EQ(ReadFile(name + ".3"), "five;");
  EXPECT_EQ(ReadFile(other + "/zorv.log"), "six;");
  EXPECT_TRUE(Errors().empty());
}

TEST_F(CLogFaultsTest, FileMadeAgainByTheCheckOfAMoveAndDeletedAgainGivesBackOnlyWhatCameSince) {
  if (IsWindows()) {
    GTEST_SKIP() << "Windows deletes no file that is open";
  }
  // The temporary file is deleted before the first move: the move's check makes it again with
  // what the lost file held, then places it. Deleted once more, the file gives back only what
  // was written after the move, not that first recovery a second time.
  g_pMainLog->m_VerifyInterval = std::chrono::hours(1);
  g_pMainLog->CheckFile();
  const std::string directory = TempPath("logs");
  fs::create_directory(directory);
  Send("one;");
  fs::remove(MainLogPath());
  ASSERT_TRUE(MoveLogs(directory));
  const std::string name = MainLogPath();
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(ReadFile(name), "one;" + Errors()[0]);

  ClearMessages();
  Send("two;");
  fs::remove(name);
  g_pMainLog->CheckFile();
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(ReadFile(name), "two;" + Errors()[0]);
}

TEST_F(CLogFaultsTest, FileDeletedWhileTheDiskIsFullIsMadeAgainByTheNextMessage) {
  if (!kHaveFileSizeLimit || IsWindows()) {
    GTEST_SKIP() << "no file-size limit, or no deletion of an open file, on this system";
  }
  // While a run of failures lasts, every message checks the file, whatever the interval: the
  // text kept must not go into a file that was deleted meanwhile.
  g_pMainLog->m_VerifyInterval = std::chrono::hours(1);
  g_pMainLog->CheckFile();
  {
    CFileSizeLimit limit(fs::file_size(MainLogPath()) + 4);
    if (!limit.IsSet()) {
      GTEST_SKIP() << "the file-size limit cannot be set";
    }
    Send("0123456789;");  // the file takes four bytes of it
    fs::remove(MainLogPath());
  }
  Send("after;");
  EXPECT_EQ(ReadFile(MainLogPath()), LoggedSince(0));
  ExpectHostRunning();
}

TEST_F(CLogFaultsTest, MessageLongerThanTheBoundIsWrittenWhole) {
  // Sent when a check is due (every message in this fixture), so it takes the slow road.
  const std::string big(CLogFile::kMaxPendingText + 10, 'x');
  Send(big);
  Send("after;");
  EXPECT_EQ(ReadFile(MainLogPath()), big + "after;");
  EXPECT_TRUE(Errors().empty());
}

TEST_F(CLogFaultsTest, TextKeptWhileTheDiskIsFullIsBoundedAndTheRestCounted) {
  if (!kHaveFileSizeLimit) {
    GTEST_SKIP() << "no file-size limit on this system";
  }
  const auto message = [](int i) {
    std::string text = std::to_string(i) + ";";
    text.resize(1000, '.');
    return text;
  };
  const int kSent = 2000;  // twice what the bound keeps
  const std::string earlier = ReadFile(MainLogPath());
  {
    CFileSizeLimit full(fs::file_size(MainLogPath()));
    ASSERT_TRUE(full.IsSet());
    for (int i = 0; i < kSent; ++i) {
      Send(message(i));
    }
  }
  Send("after;");

  const std::string log = ReadFile(MainLogPath());
  ASSERT_EQ(log.compare(0, earlier.size(), earlier), 0);
  ASSERT_GE(Errors().size(), 2u);
  // The first message, the report of the failure it met, then as many messages as the bound
  // holds, in order.
  std::size_t at = earlier.size();
  int kept = 0;
  while (kept < kSent && log.compare(at, 1000, message(kept)) == 0) {
    at += 1000;
    ++kept;
    if (kept == 1) {
      EXPECT_EQ(log.compare(at, Errors()[0].size(), Errors()[0]), 0);
      at += Errors()[0].size();
    }
  }
  EXPECT_GT(kept, 1);
  EXPECT_LE(static_cast<std::size_t>(kept) * 1000, CLogFile::kMaxPendingText);
  const std::string resumed = Errors().back();
  const std::string count = std::to_string(kSent - kept);
  EXPECT_NE(resumed.find("takes messages again; " + count + " message(s)"), std::string::npos)
      << resumed << " (kept " << kept << ")";
  // Once the file takes text again: everything kept, then the count of what was not.
  EXPECT_EQ(log.substr(at), "after;" + resumed);
  ExpectHostRunning();
}

TEST_F(CLogFaultsTest, TextKeptWhileTheDiskIsFullMayFillItsBoundExactly) {
  if (!kHaveFileSizeLimit) {
    GTEST_SKIP() << "no file-size limit on this system";
  }
  const std::string earlier = ReadFile(MainLogPath());
  std::vector<std::string> sent;
  {
    CFileSizeLimit full(fs::file_size(MainLogPath()));
    ASSERT_TRUE(full.IsSet());
    // The first refused message and the report of its failure are kept; then messages up to
    // the bound's very last byte, and one byte more, which is the one dropped.
    sent.push_back(std::string(1000, 'a'));
    Send(sent.back());
    ASSERT_EQ(Errors().size(), 1u);
    std::size_t room = CLogFile::kMaxPendingText - sent.back().size() - Errors()[0].size();
    for (char c = 'b'; room > 0; c = c == 'z' ? 'b' : static_cast<char>(c + 1)) {
      sent.push_back(std::string(std::min<std::size_t>(room, 50000), c));
      room -= sent.back().size();
      Send(sent.back());
    }
    Send("!");
  }
  Send("after;");

  std::string kept = earlier + sent[0] + Errors()[0];
  for (std::size_t i = 1; i < sent.size(); ++i) {
    kept += sent[i];
  }
  const std::string log = ReadFile(MainLogPath());
  std::size_t same = 0;
  while (same < log.size() && same < kept.size() && log[same] == kept[same]) {
    ++same;
  }
  ASSERT_EQ(same, kept.size()) << "the text that filled the bound exactly was not all kept";
  // Then the next message, which the file takes again, and the count of the one byte dropped.
  const std::string resumed = Errors().back();
  EXPECT_NE(resumed.find("takes messages again; 1 message(s)"), std::string::npos) << resumed;
  EXPECT_EQ(log.substr(same), "after;" + resumed);
}

// ---- Moves
// -----------------------------------------------------------------------------------------

TEST_F(CLogFaultsTest, MoveAcrossFileSystemsKeepsEverything) {
  const std::string memory = "/dev/shm";
  if (!fs::is_directory(memory) || DeviceOf(memory) == 0 ||
      DeviceOf(memory) == DeviceOf(TempDir())) {
    GTEST_SKIP() << "no memory file system apart from " << TempDir();
  }
  const std::string shm = MakeUniqueDirectory(memory);
  ASSERT_FALSE(shm.empty());
  // The log starts in memory, as it would with a temporary directory there.
  SetTempDirectory(shm);
  g_pCallBack->StartMainLog();
  ClearMessages();
  Send("in memory;");

  const std::string disk = TempPath("logs");
  fs::create_directory(disk);
  EXPECT_TRUE(MoveLogs(disk));  // a rename across file systems
  Send("on disk;");
  fs::create_directory(shm + "/back");
  EXPECT_TRUE(MoveLogs(shm + "/back"));  // a copy across file systems
  Send("back in memory;");

  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(ReadFile(disk + "/zorv.log"), "in memory;on disk;");
  EXPECT_EQ(ReadFile(shm + "/back/zorv.log"), LoggedSince(0));
  EXPECT_EQ(MainLogPath(), CFilePath(shm + "/back/zorv.log"));
  ExpectHostRunning();
  fs::remove_all(shm);
}

TEST_F(CLogFaultsTest, FirstMoveToAnotherVolumeLeavesNoTemporaryFileBehind) {
  // The rename answers "another volume" (the layer's seam makes it so): the log is copied
  // there, and its temporary file, still open as the log's own, goes, on every system.
  const std::string temporary = MainLogPath();
  ClearMessages();
  Send("before;");
  const std::string directory = TempPath("logs");
  fs::create_directory(directory);
  NLogOs::NSeams::g_CrossDevicePlacements = 1;
  const bool moved = MoveLogs(directory);
  const int unused = NLogOs::NSeams::g_CrossDevicePlacements;
  NLogOs::NSeams::g_CrossDevicePlacements = 0;
  Send("after;");

  EXPECT_TRUE(moved);
  EXPECT_EQ(unused, 0) << "the move made no placement";
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(MainLogPath(), CFilePath(directory + "/zorv.log"));
  EXPECT_FALSE(fs::exists(temporary)) << "the temporary file stayed, a whole copy of the log";
  std::string expected;
  for (char c : LoggedSince(0)) {
    expected += c == '\n' && IsWindows() ? std::string("\r\n") : std::string(1, c);
  }
  EXPECT_EQ(ReadFile(directory + "/zorv.log"), expected);
  ExpectHostRunning();
}

TEST_F(CLogFaultsTest, ThousandMovesLeakNoDescriptorAndKeepEverything) {
  Eval("RegisterDebugLogListener");
  const std::string a = TempPath("a");
  const std::string b = TempPath("b");
  fs::create_directory(a);
  fs::create_directory(b);
  ASSERT_TRUE(MoveLogs(a));
  const long before = OpenDescriptors();
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    const std::string text = std::to_string(i) + ";";
    Send(text);
    expected += text;
    ASSERT_TRUE(MoveLogs(i % 2 == 0 ? b : a));
  }
  const long after = OpenDescriptors();

  if (before >= 0) {
    EXPECT_EQ(after, before) << "file descriptors leaked";
  }
  EXPECT_TRUE(Errors().empty());
  // Each move copies the whole log, so both directories end with everything.
  for (const std::string& file :
       {a + "/zorv.log", a + "/zorvdbg.log", b + "/zorv.log", b + "/zorvdbg.log"}) {
    EXPECT_TRUE(ReadFile(file) == expected) << file << " differs";
  }
  EXPECT_EQ(MainLogPath(), CFilePath(a + "/zorv.log"));
  ExpectHostRunning();
}

TEST_F(CLogFaultsTest, OutOfMemoryDuringALaterMoveIsAFailedMoveThatLeavesNothing) {
  // The main log's copy runs out of memory after its first block; the debug log's goes well.
  Eval("RegisterDebugLogListener");
  const std::string a = TempPath("a");
  const std::string b = TempPath("b");
  fs::create_directory(a);
  fs::create_directory(b);
  ASSERT_TRUE(MoveLogs(a));
  std::string big;
  while (big.size() < (1u << 18)) {
    big += std::to_string(big.size()) + ";";
  }
  Send(big);
  ClearMessages();
  const long before = OpenDescriptors();
  NLogOs::NSeams::g_AfterCopyBlock = [](unsigned long long) {
    NLogOs::NSeams::g_AfterCopyBlock = nullptr;
    throw std::bad_alloc();
  };
  const bool moved = MoveLogs(b);
  NLogOs::NSeams::g_AfterCopyBlock = nullptr;

  EXPECT_FALSE(moved);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("the main log stays at \"" + CFilePath(a + "/zorv.log") +
                             "\" (out of memory)"),
            std::string::npos)
      << Errors()[0];
  EXPECT_NE(Errors()[0].find("the debug log is at"), std::string::npos) << Errors()[0];
  // Nothing of the main log's copy is left, no descriptor is kept, and it writes on.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(b)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"zorvdbg.log"});
  if (before >= 0) {
    EXPECT_EQ(OpenDescriptors(), before);
  }
  Send("after;");
  const std::string log = ReadFile(a + "/zorv.log");
  EXPECT_EQ(log.compare(0, big.size(), big), 0);
  EXPECT_NE(log.find("(out of memory)", big.size()), std::string::npos);
  EXPECT_EQ(log.substr(log.size() - 6), "after;");
  ExpectHostRunning();
}

TEST_F(CLogFaultsTest, FileEmptiedOrCutThenDeletedBeforeACheckLosesNothingWrittenSince) {
  if (IsWindows()) {
    GTEST_SKIP() << "Windows deletes no file that is open";
  }
  // Another process empties or cuts the log's file in place, the log writes on at the file's
  // new end, then the file is deleted before the next check: what the log wrote after the cut
  // comes back, even when the file grew past its size at the last check again.
  const struct {
    const char* name;
    const char* before;  // written between the check and the cut
    std::uintmax_t cutTo;
    const char* after;
    bool bExact;  // nothing but what was written after the cut can come back
  } cases[] = {{"emptied", "before the cut;", 0, "after;", true},
               {"cut, shorter than at the check", "before the cut;", 4, "after;", false},
               {"cut right after the check", "", 4, "after;", true},
               {"cut by one byte right after the check", "", 7, "after;", true},
               {"cut, then grown past the check", "before the cut;", 4,
                "after the cut, longer than what was cut;", false}};
  g_pMainLog->m_VerifyInterval = std::chrono::hours(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Send("checked;");  // each case's file holds these 8 bytes at the check
    g_pMainLog->CheckFile();
    Send(c.before);
    fs::resize_file(MainLogPath(), c.cutTo);
    Send(c.after);  // written at the file's new end
    fs::remove(MainLogPath());
    ClearMessages();
    g_pMainLog->CheckFile();

    ASSERT_EQ(Errors().size(), 1u);
    const std::string text = ReadFile(MainLogPath());
    EXPECT_NE(text.find(std::string(c.after) + Errors()[0]), std::string::npos) << text;
    if (c.bExact) {
      // Where the file tells where the writes since the check begin: not a byte more or less.
      EXPECT_EQ(text, std::string(c.after) + Errors()[0]);
    }
    fs::resize_file(MainLogPath(), 0);
    g_pMainLog->CheckFile();
  }
}

TEST_F(CLogFaultsTest, FileRenamedAwayIsNeverWrittenTwice) {
  if (IsWindows()) {
    GTEST_SKIP() << "Windows renames no file that is open";
  }
  // A rotation renames the log's file; what it leaves at the name decides where the log goes
  // on: at its name when that is free or holds what a rotation leaves (an empty file of the
  // user's), else under a fresh temporary name, reported. Nothing is written twice. With
  // nothing there the log waits a while for the rotation's new file (tested on its own): not
  // here.
  g_pMainLog->m_RenameWait = {};
  const struct {
    const char* name;
    const char* left;  // what is left at the name; nullptr: nothing
    bool bAtName;
  } cases[] = {{"nothing left", nullptr, true},
               {"an empty file left", "", true},
               {"a file of text left", "theirs", false}};  // last: the log leaves its name
  const std::string directory = TempPath("rotated");
  fs::create_directory(directory);
  ASSERT_TRUE(MoveLogs(directory));
  const std::string name = MainLogPath();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearMessages();
    Send("before;");
    const std::string before = ReadFile(name);
    fs::rename(name, name + ".1");
    if (c.left != nullptr) {
      WriteFile(name, c.left);
    }
    Send("after;");

    EXPECT_EQ(ReadFile(name + ".1"), before);
    if (c.bAtName) {
      EXPECT_TRUE(Errors().empty()) << Errors()[0];
      EXPECT_EQ(MainLogPath(), name);
      EXPECT_EQ(ReadFile(name), "after;");
    } else {
      ASSERT_EQ(Errors().size(), 1u);
      EXPECT_EQ(Errors()[0], "Log file \"" + name + "\" was moved away; logging goes on in \"" +
                                 MainLogPath() + "\".\n");
      EXPECT_EQ(ReadFile(name), c.left);
      EXPECT_EQ(ReadFile(MainLogPath()), "after;" + Errors()[0]);
    }
    fs::remove(name + ".1");
  }
  ExpectHostRunning();
}

// ---- Volume
// --------------------------------------------------------------------------------------

TEST_F(CLogFaultsTest, MillionMessagesKeepMemoryFlat) {
  // The file is checked at the regular pace here, as in use, not before every message.
  g_pMainLog->m_VerifyInterval = std::chrono::milliseconds(100);
  const int kMessages = 1000000;
  const auto message = [](int i) { return std::to_string(i) + ";"; };
  std::size_t errors = 0;
  // The fixture records every message; it is emptied as it goes so that its record does not
  // count as the app's memory. A warm-up brings the interpreter's and the allocator's caches to
  // their steady size first.
  const auto sendRange = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      Send(message(i));
      if (m_Messages.size() == 10000) {
        errors += Errors().size();
        ClearMessages();
      }
    }
  };
  sendRange(0, 20000);
  const long long before = MemoryInUse();
  sendRange(20000, kMessages);
  const long long after = MemoryInUse();
  errors += Errors().size();

  if (before >= 0 && after >= 0) {
    EXPECT_LT(after - before, 2LL << 20) << "memory grew from " << before << " to " << after;
  }
  EXPECT_EQ(errors, 0u);
  std::ifstream log(MainLogPath(), std::ios::binary);
  std::string expected;
  int first = -1;
  for (int i = 0; i < kMessages; ++i) {
    expected = message(i);
    std::string read(expected.size(), '\0');
    if (!log.read(read.data(), static_cast<std::streamsize>(read.size())) || read != expected) {
      first = i;
      break;
    }
  }
  EXPECT_EQ(first, -1) << "the log differs from message " << first << " on";
  EXPECT_EQ(log.get(), std::char_traits<char>::eof()) << "the log holds more than was sent";
  ExpectHostRunning();
}

// ---- A random walk through all of it ------------------------------------------------------------
//
// Seeded sequences of sends (main-log types with the host's gate answering yes or no, and the
// debug log's own type), starts of the debug log, moves (good directories, a folder at the final
// name, missing and unusable directories, the log's own directory, relative names), deletions
// and replacements of a log's file and directory, "cd", and a full disk, each step checked
// against a model of each log:
//   - each log's current file (GetLogFile, GetLogFile -debug) holds every message its listener
//     took, in the order it took them, once, except what a deletion removed on purpose: the
//     text that was in the file at that log's last check before the deletion (what was written
//     since is read back);
//   - nothing but the logs' own files changed.
// The order is the host's: a message goes to each listener in turn, and a message sent while a
// listener works (a log's report) goes to every listener before the message at hand goes on. So
// the main log, next after the fixture's recorder, takes messages in the order recorded, while
// the debug log, listening after it, takes a report the main log sent about a message before
// that message. Two listeners of the walk, registered just before and just after the debug
// log's, tell when each broadcast reaches the debug log and when it ends. A log that takes a
// message while a report of its own is under way keeps it to write after the report, with no
// check of the file; any other message it takes comes with a check.
// LOGGING_RANDOM_SEED picks the first seed, LOGGING_RANDOM_RUNS and LOGGING_RANDOM_STEPS the
// length (under a second by default); a failure names its seed.

bool IsDebugLogType(int type) {
  return IsMainLogType(type) || type == NHexmor::eMsgDebug;
}

// What one log's file must hold.
struct CLogModel {
  std::string m_Expected;         // in the file's form
  std::size_t m_Checked = 0;      // how much of it was in the file at the log's last check
  std::set<std::string> m_Names;  // every name the log's file had
  // The walk deleted the file since the log's last check: until the next, it has none.
  bool m_bGone = false;
  // The walk rotated the file since the log's last check: until the next, the log writes the
  // rotated file, and the name holds another; m_RotatedTail is what the rotated file got since
  // the last check.
  bool m_bRotated = false;
  std::string m_RotatedTail;

  // The log's listener took `text`; `bBusy` while the log's own report was under way.
  void Take(const std::string& text, bool bBusy) {
    if (!bBusy) {
      m_Checked = m_Expected.size();
      m_bGone = false;
      m_bRotated = false;
    }
    // In the file's form: a text file's line end is CR LF on Windows.
    for (char c : text) {
      if (c == '\n' && fs::path::preferred_separator == '\\') {
        m_Expected += '\r';
      }
      m_Expected += c;
    }
  }
  // The file was deleted: what was in it at the last check is gone; the rest is read back.
  // After a rotation not yet checked, the file lost is the rotated one: what it held since the
  // last check comes back.
  void Lose() {
    if (m_bRotated) {
      m_Expected = m_RotatedTail;
      m_bRotated = false;
    } else {
      m_Expected.erase(0, m_Checked);
    }
    m_Checked = 0;
    m_bGone = true;
  }
  // The log checked its file (at a move into another directory): a rotation is found then.
  void Checked() {
    m_Checked = m_Expected.size();
    m_bRotated = false;
  }
  // The log checked its file at a move, before its copy was made.
  void Moved() {
    m_Checked = m_Expected.size();
    m_bGone = false;
    m_bRotated = false;
  }
};

class CLogRandomTest : public CLogFaultsTest {
 protected:
  enum TOrigin { eNoLog, eMainLog, eDebugLog };

  void SetUp() override {
    CLogFaultsTest::SetUp();
    s_pWalk = this;
    // The debug log's listener is registered by its first start, between the two of the walk.
    CHexmor::RegisterListener(&CLogRandomTest::BeforeDebugLog, "walk: before", "", true);
    Eval("RegisterDebugLogListener");
    CHexmor::RegisterListener(&CLogRandomTest::AfterDebugLog, "walk: after", "", true);
  }
  void TearDown() override {
    s_pWalk = nullptr;
    CLogFaultsTest::TearDown();
  }

  static void BeforeDebugLog(NHexmor::TMsgType, const char*, const char*, const char*) {
    if (s_pWalk != nullptr) {
      s_pWalk->m_Spied.push_back({s_pWalk->m_Messages.size(), true});
    }
  }
  static void AfterDebugLog(NHexmor::TMsgType, const char*, const char*, const char*) {
    if (s_pWalk != nullptr) {
      s_pWalk->m_Spied.push_back({s_pWalk->m_Messages.size(), false});
    }
  }

  // Every entry under the sandbox but the logs' own files: name and content.
  std::map<std::string, std::string> UserFiles() const {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(m_Sandbox, error);
         entry != fs::recursive_directory_iterator(); entry.increment(error)) {
      const std::string name = entry->path().string();
      if (m_Own.count(name) != 0 || m_Own.count(CFilePath(name)) != 0) {
        continue;
      }
      files[name] = entry->is_directory() ? "/" : ReadFile(name);
    }
    return files;
  }

  // Which log sent `text` as a report of its own, by the file it names first.
  TOrigin OriginOf(const std::string& text) {
    if (text.rfind("Log file \"", 0) != 0 && text.rfind("Unable to write to log file \"", 0) != 0) {
      return eNoLog;
    }
    const std::size_t open = text.find('"');
    const std::string name = text.substr(open + 1, text.find('"', open + 1) - open - 1);
    const std::string tail = fs::path(name).filename().string();
    if (tail == "zorv.log" || m_Main.m_Names.count(name) != 0) {
      return eMainLog;
    }
    if (tail == "zorvdbg.log" || m_Debug.m_Names.count(name) != 0) {
      return eDebugLog;
    }
    ADD_FAILURE() << "a report names a file of neither log: " << text;
    return eNoLog;
  }

  // Takes the messages broadcast in this step into the models. A MoveLogs moves the main log,
  // then the debug log, then reports a failure: each log checks its file first (unless the
  // directory is its own or has no name), reporting what it finds, and after a move takes its
  // copy's size as checked. So the main log's check comes before anything is sent and its move
  // before the first message it gets while not reporting itself; the debug log's check comes
  // before the first broadcast that is not the main log's report, and its move before the
  // command's report.
  void TakeMessages(bool bGate, bool bDebugLive, bool bMainChecks, bool bMainMoved,
                    bool bDebugChecks, bool bDebugMoved) {
    if (bMainChecks) {
      m_Main.Checked();
    }
    std::vector<std::pair<std::size_t, TOrigin>> open;  // broadcasts under way, outermost first
    const auto busy = [&open](TOrigin log) {
      for (const auto& broadcast : open) {
        if (broadcast.second == log) {
          return true;
        }
      }
      return false;
    };
    const auto learnNames = [](CLogModel& model, const std::string& text) {
      // "... vanished; logging goes on in \"NEW\"": later reports may name the new file.
      const std::string marker = "logging goes on in \"";
      const std::size_t at = text.find(marker);
      if (at != std::string::npos) {
        const std::size_t from = at + marker.size();
        model.m_Names.insert(text.substr(from, text.find('"', from) - from));
        model.m_Checked = 0;  // the new file, empty when made; all it holds is written since
        model.m_bGone = false;
      }
    };
    for (std::size_t i = m_Seen;; ++i) {
      for (; m_SpiedSeen < m_Spied.size() && m_Spied[m_SpiedSeen].first == i; ++m_SpiedSeen) {
        ASSERT_FALSE(open.empty()) << "a listener was called with no message under way";
        if (!m_Spied[m_SpiedSeen].second) {
          open.pop_back();
          continue;
        }
        // The debug log's listener takes the innermost broadcast now.
        const auto& [type, text] = m_Messages[open.back().first];
        if (!bDebugLive || !IsDebugLogType(type)) {
          continue;
        }
        if (bDebugMoved && text.rfind("Unable to move the log files", 0) == 0) {
          m_Debug.Moved();
          bDebugMoved = false;
        }
        m_Debug.Take(text, busy(eDebugLog));
      }
      if (i == m_Messages.size()) {
        break;
      }
      const auto& [type, text] = m_Messages[i];
      const TOrigin origin = OriginOf(text);
      if (bDebugChecks && open.empty() && origin != eMainLog) {
        m_Debug.Checked();
        bDebugChecks = false;
      }
      open.emplace_back(i, origin);
      // A log's report that its file was made anew tells of the log's state, whether or not
      // the log's listener takes it (the gate may say no).
      if (origin != eNoLog) {
        learnNames(origin == eMainLog ? m_Main : m_Debug, text);
      }
      const bool bMainBusy = busy(eMainLog);
      if (bMainMoved && !bMainBusy) {
        m_Main.Moved();
        bMainMoved = false;
      }
      if (bGate && IsMainLogType(type)) {
        m_Main.Take(text, bMainBusy);
      }
    }
    EXPECT_TRUE(open.empty()) << "a broadcast never ended";
    if (bDebugChecks) {
      m_Debug.Checked();
    }
    if (bMainMoved) {
      m_Main.Moved();
    }
    if (bDebugMoved) {
      m_Debug.Moved();
    }
    m_Seen = m_Messages.size();
  }

  static CLogRandomTest* s_pWalk;
  std::vector<std::pair<std::size_t, bool>> m_Spied;  // messages recorded by then; before?
  std::size_t m_SpiedSeen = 0;
  std::string m_Sandbox;
  std::set<std::string> m_Own;
  CLogModel m_Main;
  CLogModel m_Debug;
  std::size_t m_Seen = 0;
};

CLogRandomTest* CLogRandomTest::s_pWalk = nullptr;

TEST_F(CLogRandomTest, SeededWalksKeepEveryMessageAndTouchNothingElse) {
  const auto setting = [](const char* name, unsigned fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : fallback;
  };
  const unsigned firstSeed = setting("LOGGING_RANDOM_SEED", std::random_device()());
  const unsigned runs = setting("LOGGING_RANDOM_RUNS", 8);
  const unsigned steps = setting("LOGGING_RANDOM_STEPS", 100);
  std::printf("random walks: LOGGING_RANDOM_SEED=%u, %u runs of %u steps\n", firstSeed, runs,
              steps);
  const bool bPosix = !IsWindows();
  const auto path = [](CLogFile* log) { return log != nullptr ? log->GetPath() : std::string(); };
  const auto parent = [](const std::string& name) { return fs::path(name).parent_path(); };

  for (unsigned run = 0; run < runs; ++run) {
    const unsigned seed = firstSeed + run;
    SCOPED_TRACE("LOGGING_RANDOM_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };

    // A fresh app and sandbox: three good directories, one with a folder at the final name,
    // a regular file, each with a file of the user's.
    for (CLogFile** log : {&g_pMainLog, &g_pDebugLog}) {
      delete *log;
      *log = nullptr;
    }
    m_Sandbox = TempPath("walk" + std::to_string(run));
    fs::create_directory(m_Sandbox);
    Eval("cd {" + m_Sandbox + "}");
    const std::vector<std::string> good = {"a", "b", "c"};
    for (const std::string& name : good) {
      fs::create_directory(m_Sandbox + "/" + name);
      WriteFile(m_Sandbox + "/" + name + "/user.txt", name);
    }
    for (const char* name : {"zorv.log", "zorvdbg.log"}) {
      fs::create_directories(m_Sandbox + "/folder/" + name);
      WriteFile(m_Sandbox + "/folder/" + name + "/mine.txt", "the user's");
    }
    WriteFile(m_Sandbox + "/plain", "a plain file");
    fs::create_directory(m_Sandbox + "/tmp");
    SetTempDirectory(m_Sandbox + "/tmp");
    bool bGate = true;
    Eval("set ::walkGate 1; proc ::Messaging::ShowMessageInLog {} {return $::walkGate}");
    g_pCallBack->StartMainLog();
    ASSERT_NE(g_pMainLog, nullptr);
    g_pMainLog->m_VerifyInterval = {};
    ClearMessages();
    m_Spied.clear();
    m_Own.clear();
    m_Main = CLogModel();
    m_Debug = CLogModel();
    m_Seen = m_SpiedSeen = 0;
    std::string trail;

    for (unsigned step = 0; step < steps; ++step) {
      for (CLogFile* log : {g_pMainLog, g_pDebugLog}) {
        if (log != nullptr) {
          m_Own.insert(log->GetPath());
          (log == g_pMainLog ? m_Main : m_Debug).m_Names.insert(log->GetPath());
        }
      }
      const unsigned action = pick(bPosix ? 14 : 8);
      std::string did;
      std::string rotated;  // the name a rotation of this step gave a log's file
      std::string rotatedText;
      // What the test itself changes comes first; the user's files are taken after it.
      if (action == 6) {
        did = "RegisterDebugLogListener";
        Eval("RegisterDebugLogListener");
        ASSERT_NE(g_pDebugLog, nullptr);
        g_pDebugLog->m_VerifyInterval = {};
        m_Debug = CLogModel();
        trail += "\n  " + std::to_string(step) + ": " + did;
        continue;  // nothing is sent; the next step checks the new log
      }
      if (action == 7) {
        bGate = !bGate;
        did = bGate ? "the gate opens" : "the gate closes";
        Eval(std::string("set ::walkGate ") + (bGate ? "1" : "0"));
      } else if (action == 8) {
        const bool bDebug = g_pDebugLog != nullptr && pick(2) == 0;
        did = bDebug ? "delete the debug log's file" : "delete the main log's file";
        // (Not the empty file a rotation left, which is not yet the log's.)
        if (!(bDebug ? m_Debug : m_Main).m_bRotated &&
            fs::remove(path(bDebug ? g_pDebugLog : g_pMainLog))) {
          (bDebug ? m_Debug : m_Main).Lose();
        }
      } else if (action == 9 && parent(path(g_pMainLog)) != fs::path(m_Sandbox + "/tmp")) {
        // Not the directory for temporary files: the log could be made nowhere then.
        const fs::path directory = parent(path(g_pMainLog));
        const bool bReplace = pick(2) == 0;
        did = bReplace ? "replace the main log's directory by a file"
                       : "remove the main log's directory";
        const bool bDebugThere = g_pDebugLog != nullptr && parent(path(g_pDebugLog)) == directory;
        if (fs::exists(path(g_pMainLog))) {
          m_Main.Lose();
        }
        if (bDebugThere && fs::exists(path(g_pDebugLog))) {
          m_Debug.Lose();
        }
        fs::remove_all(directory);
        if (bReplace) {
          WriteFile(directory.string(), "in the directory's place");
        }
      } else if (action >= 12) {
        // What rotations do: rename the file and leave an empty one at its name, or empty the
        // file in place (a copy, then a truncation). POSIX only: Windows renames and empties no
        // file a log holds open.
        const bool bDebug = g_pDebugLog != nullptr && pick(2) == 0;
        CLogModel& model = bDebug ? m_Debug : m_Main;
        const std::string name = path(bDebug ? g_pDebugLog : g_pMainLog);
        const bool bRename = action == 12;
        did = std::string(bRename ? "rotate " : "empty ") + (bDebug ? "the debug" : "the main") +
              " log's file";
        if (fs::exists(name) && !model.m_bGone && !model.m_bRotated) {
          if (bRename) {
            model.m_bRotated = true;
            model.m_RotatedTail = model.m_Expected.substr(model.m_Checked);
            rotated = name + ".1";
            rotatedText = model.m_Expected;
            fs::rename(name, rotated);
            WriteFile(name, "");
            m_Own.insert(rotated);
          } else {
            fs::resize_file(name, 0);
          }
          model.m_Expected.clear();
          model.m_Checked = 0;
        }
      }
      const std::map<std::string, std::string> before = UserFiles();
      const std::string mainFrom = path(g_pMainLog);
      const std::string debugFrom = path(g_pDebugLog);
      const bool bDebugLive = g_pDebugLog != nullptr;
      bool bMoves = false;
      std::string into;  // the directory of a MoveLogs, absolute
      std::size_t mainAfterFull = std::string::npos;
      std::size_t debugAfterFull = std::string::npos;
      if (action <= 1 || action >= 7 || !did.empty()) {
        static const int kTypes[] = {1, 1, 7, NHexmor::eMsgDebug};
        const int type = kTypes[pick(4)];
        const std::string text = "m" + std::to_string(step) + "." + std::to_string(type) + ";";
        did += (did.empty() ? "" : ", then ") + std::string("send ") + text;
        Send(text, type);
      } else if (action == 2) {
        static const char* const kTargets[] = {"a", "b", "c", "folder", "missing", "plain/sub", ""};
        const std::string target = kTargets[pick(7)];
        const bool bRelative = pick(2) == 0;
        const std::string word = target.empty() ? std::string()
                                 : bRelative    ? target
                                                : m_Sandbox + "/" + target;
        did = "MoveLogs {" + word + "}";
        into = word.empty() || !bRelative ? word : Eval("pwd") + "/" + word;
        MoveLogs(word);
        bMoves = true;
      } else if (action == 3) {
        did = "MoveLogs into the main log's own directory";
        into = parent(mainFrom).string();
        MoveLogs(into);
        bMoves = true;
      } else if (action == 4) {
        static const char* const kPlaces[] = {"", "/a", "/b"};
        const std::string place = m_Sandbox + kPlaces[pick(3)];
        did = "cd " + place;
        Eval("cd {" + place + "}");
      } else if (action == 5 && bPosix) {
        did = "a full disk for two messages";
        {
          std::error_code missing;  // the file deleted, and not yet checked
          const std::uintmax_t size = fs::file_size(mainFrom, missing);
          CFileSizeLimit full((missing ? 0 : size) + pick(4));
          Send("f" + std::to_string(step) + ";");
          Send("g" + std::to_string(step) + ";");
        }
        // What the full disk let in is all the next check finds.
        if (bGate) {
          mainAfterFull = fs::file_size(path(g_pMainLog));
        }
        if (bDebugLive) {
          debugAfterFull = fs::file_size(path(g_pDebugLog));
        }
        Send("h" + std::to_string(step) + ";");
      } else {
        did = "send";
        Send("s" + std::to_string(step) + ";");
      }
      trail += "\n  " + std::to_string(step) + ": " + did;
      // A log moved when it now lies under its final name elsewhere: a file made anew keeps its
      // name or takes a temporary one.
      const auto moved = [&](CLogFile* log, const std::string& from) {
        return bMoves && log != nullptr && log->GetPath() != from &&
               fs::path(log->GetPath()).filename() == log->GetFinalName();
      };
      // A log checks its file at a move into any directory but its own, and at one into its
      // own while its file has left its name (deleted or rotated): the log is not there then.
      const auto checks = [&](CLogFile* log, const std::string& from, const CLogModel& model) {
        return bMoves && log != nullptr && !into.empty() &&
               (fs::path(into).lexically_normal() != parent(from).lexically_normal() ||
                model.m_bGone || model.m_bRotated);
      };
      TakeMessages(bGate, bDebugLive, checks(g_pMainLog, mainFrom, m_Main),
                   moved(g_pMainLog, mainFrom), checks(g_pDebugLog, debugFrom, m_Debug),
                   moved(g_pDebugLog, debugFrom));
      if (mainAfterFull != std::string::npos) {
        m_Main.m_Checked = mainAfterFull;
      }
      if (debugAfterFull != std::string::npos) {
        m_Debug.m_Checked = debugAfterFull;
      }

      ASSERT_NE(g_pMainLog, nullptr) << trail;
      for (CLogFile* log : {g_pMainLog, g_pDebugLog}) {
        if (log == nullptr) {
          continue;
        }
        const CLogModel& model = log == g_pMainLog ? m_Main : m_Debug;
        const char* which = log == g_pMainLog ? "the main log " : "the debug log ";
        m_Own.insert(log->GetPath());
        if (model.m_bGone && !fs::exists(log->GetPath())) {
          continue;  // deleted by the walk, and not yet checked: what it held is read back then
        }
        ASSERT_TRUE(fs::exists(log->GetPath())) << which << "has no file after:" << trail;
        ASSERT_EQ(ReadFile(log->GetPath()), model.m_Expected)
            << which << log->GetPath() << " after:" << trail;
      }
      if (!rotated.empty()) {
        // Everything the log held went with the rotation, once: nothing is written again.
        ASSERT_EQ(ReadFile(rotated), rotatedText) << rotated << " after:" << trail;
      }
      const std::map<std::string, std::string> after = UserFiles();
      ASSERT_EQ(after, before) << "something not the log's own changed after:" << trail;
      // Directories the walk removed come back, so moves into them can succeed again.
      for (const std::string& name : good) {
        const std::string directory = m_Sandbox + "/" + name;
        if (!fs::is_directory(directory)) {
          fs::remove(directory);
          fs::create_directory(directory);
        }
      }
    }
    Eval("cd {" + TempDir() + "}");
  }
}

}  // namespace
