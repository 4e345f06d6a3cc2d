// Tests of the POSIX log layer that need POSIX calls to make their fault: descriptors run out,
// a second host's placement comes at the worst moment, a pipe takes a final name, a process dies
// in the middle of a copy. The moments are made by the layer's seams (LogOsSeams.h), so each
// case meets its interleaving every time.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LogOs.h"
#include "LogOsSeams.h"
#include "ScratchTest.h"
#include "SeamedTest.h"

namespace fs = std::filesystem;

namespace {

using NScratch::ReadFile;
using NScratch::WriteFile;

class CLayerTest : public CSeamedTest {};

// While it lives, the process can open no more than `free` further descriptors.
class CDescriptorsUsedUp {
 public:
  explicit CDescriptorsUsedUp(int free) {
    getrlimit(RLIMIT_NOFILE, &m_Saved);
    rlimit lower = m_Saved;
    int highest = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      highest = std::max(highest, std::stoi(entry.path().filename().string()));
    }
    lower.rlim_cur = static_cast<rlim_t>(highest + 64);
    setrlimit(RLIMIT_NOFILE, &lower);
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
      m_Fillers.push_back(fd);
    }
    for (int i = 0; i < free && !m_Fillers.empty(); ++i) {
      close(m_Fillers.back());
      m_Fillers.pop_back();
    }
  }
  ~CDescriptorsUsedUp() {
    for (int fd : m_Fillers) {
      close(fd);
    }
    setrlimit(RLIMIT_NOFILE, &m_Saved);
  }
  CDescriptorsUsedUp(const CDescriptorsUsedUp&) = delete;
  CDescriptorsUsedUp& operator=(const CDescriptorsUsedUp&) = delete;

 private:
  rlimit m_Saved{};
  std::vector<int> m_Fillers;
};

TEST_F(CLayerTest, PlacementOntoAFileWhoseLivenessCannotBeToldFailsAndTouchesNothing) {
  // Another host's live log at the final name, and the descriptors used up just when the
  // placement locks the directory, or just when it opens the file there to see whether a live
  // log holds it. Either way it cannot tell that the log is live, so it must not replace it.
  static std::unique_ptr<CDescriptorsUsedUp> s_pUsedUp;
  const auto useUp = [](const std::string&) {
    s_pUsedUp = std::make_unique<CDescriptorsUsedUp>(0);
  };
  const auto giveBack = [](const std::string&) { s_pUsedUp.reset(); };
  const struct {
    const char* name;
    void (*atLock)(const std::string&);
    void (*atCheck)(const std::string&);
  } cases[] = {{"the directory cannot be locked", useUp, giveBack},
               {"the file cannot be opened", nullptr, useUp}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = Path("zorv" + std::to_string(++n) + ".log");
    const std::string mine = Path("mine" + std::to_string(n) + ".log");
    NLogOs::TFileHandle other = MakeLog(target, "other host;");
    NLogOs::TFileHandle handle = MakeLog(mine, "mine;");
    NLogOs::NSeams::g_AtDirectoryLock = c.atLock;
    NLogOs::NSeams::g_AtLivenessCheck = c.atCheck;
    const NLogOs::CFileResult placed = NLogOs::PlaceLogFile(handle, mine, target);
    s_pUsedUp.reset();
    EXPECT_EQ(placed.m_Code, NLogOs::CFileResult::eUnsure) << placed.m_Reason;
    EXPECT_EQ(placed.m_Reason,
              NLogOs::MakeResult(NLogOs::CFileResult::eUnsure, std::strerror(EMFILE)).m_Reason);
    EXPECT_EQ(placed.m_Reason.rfind("cannot tell whether a live log is there: ", 0), 0u);
    EXPECT_EQ(ReadFile(target), "other host;");
    EXPECT_EQ(ReadFile(mine), "mine;");
    NLogOs::CloseFile(other);
    NLogOs::CloseFile(handle);
  }
}

TEST_F(CLayerTest, PipeThatTakesAFinalNameIsNotWaitedOn) {
  // A stale file at the final name is replaced by a pipe between the look at it and the open
  // that tells whether a live log holds it. Run in a child process, so that a placement that
  // waits for the pipe's writer is seen waiting instead of stopping the suite.
  WriteFile(Path("zorv.log"), "stale");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    NLogOs::NSeams::g_AtLivenessCheck = [](const std::string& to) {
      unlink(to.c_str());
      mkfifo(to.c_str(), 0600);
    };
    NLogOs::TFileHandle handle = MakeLog(Path("mine.log"), "mine;");
    const NLogOs::CFileResult placed =
        NLogOs::PlaceLogFile(handle, Path("mine.log"), Path("zorv.log"));
    _exit(placed.m_Code == NLogOs::CFileResult::eSpecial ? 0 : 1);
  }
  int status = 0;
  pid_t ended = 0;
  for (int tenth = 0; tenth < 100 && ended == 0; ++tenth) {
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the placement waits for a writer of the pipe at the final name";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the pipe was not refused as a pipe";
  EXPECT_TRUE(fs::is_fifo(Path("zorv.log")));
  EXPECT_EQ(ReadFile(Path("mine.log")), "mine;");
}

// ---- Copies ------------------------------------------------------------------------------

TEST_F(CLayerTest, CopyCutShortByACrashLeavesNothingThatOutlivesTheNextCopy) {
  // A process killed in the middle of a copy: an unnamed copy goes with it; a named one (where
  // the file system has no unnamed files) stays behind, marked, until the next copy beside it.
  std::string big(1 << 20, 'x');
  NLogOs::TFileHandle source = MakeLog(Path("source.log"), big);
  const int probe = open(m_Dir.c_str(), O_TMPFILE | O_RDWR, 0600);
  const bool bUnnamedFiles = probe >= 0;
  if (probe >= 0) {
    close(probe);
  }
  fs::create_directory(Path("logs"));
  const std::string target = Path("logs/zorv.log");
  for (bool bNamed : {false, true}) {
    if (!bNamed && !bUnnamedFiles) {
      continue;
    }
    SCOPED_TRACE(bNamed ? "named from the start" : "unnamed until whole");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      NLogOs::NSeams::g_NoUnnamedCopies = bNamed;
      NLogOs::NSeams::g_AfterCopyBlock = [](unsigned long long) { raise(SIGKILL); };
      NLogOs::TFileHandle copy = NLogOs::kNoFile;
      NLogOs::CopyLogFile(source, target, copy);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(Path("logs"))) {
      left.push_back(entry.path().filename().string());
    }
    if (!bNamed) {
      EXPECT_TRUE(left.empty()) << left.front();
      continue;
    }
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind("zorv.log.partial-", 0), 0u) << left[0];
    // A copy under way is a live one: not removed while its process holds it.
    NLogOs::TFileHandle underWay = NLogOs::kNoFile;
    ASSERT_TRUE(NLogOs::CreateLogFile(Path("logs/zorv.log.partial-under-way"), underWay));
    NLogOs::TFileHandle copy = NLogOs::kNoFile;
    ASSERT_TRUE(NLogOs::CopyLogFile(source, target, copy));
    NLogOs::CloseFile(copy);
    left.clear();
    for (const auto& entry : fs::directory_iterator(Path("logs"))) {
      left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"zorv.log", "zorv.log.partial-under-way"}));
    EXPECT_EQ(ReadFile(target), big);
    NLogOs::CloseFile(underWay);
  }
  NLogOs::CloseFile(source);
}

TEST_F(CLayerTest, CopyOntoAStaleFileThatIsCutShortByACrashLeavesNoNamedCopy) {
  // An unnamed copy replaces a stale file at its final name directly: killed just before the
  // replacement, the process leaves the stale file and nothing else; not killed, the copy takes
  // the final name and nothing else is left either.
  const int probe = open(m_Dir.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (probe < 0) {
    GTEST_SKIP() << "this file system has no unnamed files: " << std::strerror(errno);
  }
  close(probe);
  fs::create_directory(Path("logs"));
  const std::string target = Path("logs/zorvdbg.log");
  NLogOs::TFileHandle source = MakeLog(Path("source.log"), "text");
  const auto left = [this] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Path("logs"))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  };
  for (const bool bLink : {false, true}) {
    SCOPED_TRACE(bLink ? "a link at the final name" : "a stale file at the final name");
    fs::remove(target);
    if (bLink) {
      WriteFile(Path("elsewhere"), "stale");
      fs::create_symlink(Path("elsewhere"), target);
    } else {
      WriteFile(target, "stale");
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      NLogOs::NSeams::g_BeforeReplace = [](const std::string&) { raise(SIGKILL); };
      NLogOs::TFileHandle copy = NLogOs::kNoFile;
      NLogOs::CopyLogFile(source, target, copy);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the copy never came to the replacement";
    EXPECT_EQ(left(), std::vector<std::string>{"zorvdbg.log"});
    EXPECT_EQ(ReadFile(target), "stale");

    NLogOs::TFileHandle copy = NLogOs::kNoFile;
    const NLogOs::CFileResult copied = NLogOs::CopyLogFile(source, target, copy);
    ASSERT_TRUE(copied) << copied.m_Reason;
    EXPECT_EQ(left(), std::vector<std::string>{"zorvdbg.log"});
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(ReadFile(target), "text");
    EXPECT_EQ(ReadFile(Path("elsewhere")), bLink ? "stale" : "") << "what a link led to changed";
    NLogOs::CloseFile(copy);
  }
  NLogOs::CloseFile(source);
}

TEST_F(CLayerTest, NamedCopyNeverFollowsALinkPlantedAtItsName) {
  // Where the copy has a name from the start, a link planted at the name it would take first
  // leads nowhere the copy writes: another name is taken, the link and its file stay as they were.
  NLogOs::NSeams::g_NoUnnamedCopies = true;
  WriteFile(Path("victim"), "victim");
  const std::string target = Path("zorv.log");
  const std::string planted = target + ".partial-" + std::to_string(getpid()) + "-0";
  ASSERT_EQ(symlink(Path("victim").c_str(), planted.c_str()), 0);
  NLogOs::TFileHandle source = MakeLog(Path("source.log"), "text");
  NLogOs::TFileHandle copy = NLogOs::kNoFile;
  const NLogOs::CFileResult copied = NLogOs::CopyLogFile(source, target, copy);
  EXPECT_TRUE(copied) << copied.m_Reason;
  EXPECT_EQ(ReadFile(target), "text");
  EXPECT_EQ(ReadFile(Path("victim")), "victim");
  EXPECT_TRUE(fs::is_symlink(planted));
  NLogOs::CloseFile(copy);
  NLogOs::CloseFile(source);
}

// The `flock` tool holding a lock on `path` until the object ends (its process group killed).
class CFlockTool {
 public:
  explicit CFlockTool(const std::string& path) : m_Path(path) {
    m_Child = fork();
    if (m_Child == 0) {
      setpgid(0, 0);
      execlp("flock", "flock", path.c_str(), "sleep", "600", static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(m_Child, m_Child);
    // Held once a lock of our own is refused; the tool may be slow to start.
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
      int status = 0;
      if (!IsFree()) {
        m_bHeld = true;
        return;
      }
      if (waitpid(m_Child, &status, WNOHANG) == m_Child) {
        m_Child = -1;  // the tool ended: not there, or it failed
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~CFlockTool() {
    if (m_Child > 0) {
      kill(-m_Child, SIGKILL);
      waitpid(m_Child, nullptr, 0);
      // The command the tool ran holds the lock too, until it has gone as well.
      const auto start = std::chrono::steady_clock::now();
      while (!IsFree() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }
  CFlockTool(const CFlockTool&) = delete;
  CFlockTool& operator=(const CFlockTool&) = delete;
  bool IsHeld() const { return m_bHeld; }

 private:
  bool IsFree() const {
    const int fd = open(m_Path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool bFree = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) {
      close(fd);
    }
    return bFree;
  }

  std::string m_Path;
  pid_t m_Child = -1;
  bool m_bHeld = false;
};

TEST_F(CLayerTest, AnotherProgramsLockOnTheDirectoryOrTheStaleFileIsWaitedForABoundedTimeAndNamed) {
  // The `flock DIR command` idiom, and `flock FILE command` on a stale file at the final name:
  // neither is a live log nor a move of this layer, and the refusal says what it is.
  struct CCase {
    const char* m_Locked;  // relative to the test's directory
    NLogOs::CFileResult::TCode m_Code;
    const char* m_Reason;
  };
  const CCase cases[] = {
      {"logs", NLogOs::CFileResult::eDirectoryLocked, "the directory is locked by another program"},
      {"logs/zorv.log", NLogOs::CFileResult::eLockedByProgram,
       "another program holds a lock on the file there"},
  };
  fs::create_directory(Path("logs"));
  WriteFile(Path("logs/zorv.log"), "stale");
  NLogOs::NSeams::g_PlacementWait = std::chrono::milliseconds(300);
  NLogOs::TFileHandle handle = MakeLog(Path("mine.log"), "mine");
  NLogOs::TFileHandle secondHandle = MakeLog(Path("second.log"), "second");
  for (const CCase& each : cases) {
    SCOPED_TRACE(each.m_Locked);
    CFlockTool tool(Path(each.m_Locked));
    if (!tool.IsHeld()) {
      GTEST_SKIP() << "the flock tool could not be run";
    }
    // A second placement waits at the same time: neither takes the other for the lock's holder.
    NLogOs::CFileResult second;
    std::thread other([&] {
      second = NLogOs::PlaceLogFile(secondHandle, Path("second.log"), Path("logs/zorv.log"));
    });
    const NLogOs::CFileResult placed =
        NLogOs::PlaceLogFile(handle, Path("mine.log"), Path("logs/zorv.log"));
    other.join();
    EXPECT_EQ(placed.m_Code, each.m_Code) << placed.m_Reason;
    EXPECT_EQ(placed.m_Reason, each.m_Reason);
    EXPECT_EQ(second.m_Reason, each.m_Reason);
    EXPECT_EQ(ReadFile(Path("logs/zorv.log")), "stale");
    EXPECT_EQ(ReadFile(Path("mine.log")), "mine");
  }
  // The file's lock refuses a copy too, before anything is made.
  {
    CFlockTool tool(Path("logs/zorv.log"));
    ASSERT_TRUE(tool.IsHeld());
    NLogOs::TFileHandle copy = NLogOs::kNoFile;
    EXPECT_EQ(NLogOs::CopyLogFile(handle, Path("logs/zorv.log"), copy).m_Code,
              NLogOs::CFileResult::eLockedByProgram);
  }
  // Both released, the stale file is replaced.
  EXPECT_TRUE(NLogOs::PlaceLogFile(handle, Path("mine.log"), Path("logs/zorv.log")));
  EXPECT_EQ(ReadFile(Path("logs/zorv.log")), "mine");
  NLogOs::NSeams::g_PlacementWait = std::chrono::milliseconds(0);
  NLogOs::CloseFile(handle);
  NLogOs::CloseFile(secondHandle);
}

// A FUSE file system of the `bindfs` tool mirroring `source` at `mount` while the object lives;
// IsMounted() false, with Why(), where it cannot be had.
class CBindMount {
 public:
  CBindMount(const std::string& source, const std::string& mount) : m_Mount(mount) {
    fs::create_directories(source);
    fs::create_directories(mount);
    const std::string command = "bindfs '" + source + "' '" + mount + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
      m_Why = "bindfs is not installed or cannot mount here (no FUSE, no privilege)";
      return;
    }
    m_bMounted = true;
  }
  ~CBindMount() {
    if (m_bMounted) {
      const std::string command =
          "umount '" + m_Mount + "' 2>/dev/null || fusermount -u '" + m_Mount + "' 2>/dev/null";
      if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "could not unmount " << m_Mount;
      }
    }
  }
  CBindMount(const CBindMount&) = delete;
  CBindMount& operator=(const CBindMount&) = delete;
  bool IsMounted() const { return m_bMounted; }
  const std::string& Why() const { return m_Why; }

 private:
  std::string m_Mount;
  bool m_bMounted = false;
  std::string m_Why;
};

TEST_F(CLayerTest, OnAFileSystemWithoutANoReplaceRenameAPlacedLogHasOneNameAndIsSeenLiveThere) {
  // A libfuse file system has no rename that never replaces: the placement goes by a second
  // name. The log then has only its final name, writes there, and its live mark is the one a
  // placement of another host finds there.
  CBindMount mount(Path("source"), Path("mnt"));
  if (!mount.IsMounted()) {
    GTEST_SKIP() << mount.Why();
  }
  NLogOs::TFileHandle handle = MakeLog(Path("mnt/mine.log"), "mine;");
  const NLogOs::CFileResult placed =
      NLogOs::PlaceLogFile(handle, Path("mnt/mine.log"), Path("mnt/zorv.log"));
  ASSERT_TRUE(placed) << placed.m_Reason;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Path("mnt"))) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"zorv.log"});
  EXPECT_EQ(fs::hard_link_count(Path("source/zorv.log")), 1u);
  std::string reason;
  NLogOs::WriteToFile(handle, "more;", 5, reason);
  EXPECT_EQ(ReadFile(Path("mnt/zorv.log")), "mine;more;");
  NLogOs::TFileHandle other = MakeLog(Path("mnt/other.log"), "other;");
  EXPECT_EQ(NLogOs::PlaceLogFile(other, Path("mnt/other.log"), Path("mnt/zorv.log")).m_Code,
            NLogOs::CFileResult::eInUse);
  EXPECT_EQ(ReadFile(Path("mnt/zorv.log")), "mine;more;");
  NLogOs::CloseFile(other);
  NLogOs::CloseFile(handle);
}

TEST_F(CLayerTest, PlacementByASecondNameLeavesOneNameWritesThereAndStaysLive) {
  // The road of a file system without a rename that never replaces, on any file system: the
  // log is moved onto the file opened at its final name, and its live mark with it.
  NLogOs::NSeams::g_NoRenameNoReplace = true;
  NLogOs::TFileHandle handle = MakeLog(Path("mine.log"), "mine;");
  const NLogOs::CFileResult placed =
      NLogOs::PlaceLogFile(handle, Path("mine.log"), Path("zorv.log"));
  ASSERT_TRUE(placed) << placed.m_Reason;
  EXPECT_EQ(Entries(), std::vector<std::string>{"zorv.log"});
  EXPECT_EQ(fs::hard_link_count(Path("zorv.log")), 1u);
  std::string reason;
  NLogOs::WriteToFile(handle, "more;", 5, reason);
  EXPECT_EQ(ReadFile(Path("zorv.log")), "mine;more;");
  NLogOs::TFileHandle other = MakeLog(Path("other.log"), "other;");
  EXPECT_EQ(NLogOs::PlaceLogFile(other, Path("other.log"), Path("zorv.log")).m_Code,
            NLogOs::CFileResult::eInUse);
  // A live log arriving at a free name meanwhile is not replaced.
  static NLogOs::TFileHandle s_Arrived;
  s_Arrived = NLogOs::kNoFile;
  NLogOs::NSeams::g_AtFreeName = [](const std::string& to) {
    NLogOs::NSeams::g_AtFreeName = nullptr;
    s_Arrived = MakeLog(to, "arrived;");
  };
  EXPECT_EQ(NLogOs::PlaceLogFile(other, Path("other.log"), Path("late.log")).m_Code,
            NLogOs::CFileResult::eInUse);
  EXPECT_EQ(ReadFile(Path("late.log")), "arrived;");
  EXPECT_EQ(ReadFile(Path("other.log")), "other;");
  NLogOs::CloseFile(s_Arrived);
  NLogOs::CloseFile(other);
  NLogOs::CloseFile(handle);
}

TEST_F(CLayerTest, OnlyTheLayersOwnLeftoverCopiesAreRemovedBeforeACopy) {
  // A copy left behind by an ended process is a regular file of the user's, with one name, no
  // permission bits at all, named FINAL.partial-PROCESS-ATTEMPT, that no live log holds. Each
  // case below lacks one of these and stays; the real leftover beside them goes.
  fs::create_directory(Path("logs"));
  fs::create_directory(Path("elsewhere"));
  const std::string target = Path("logs/zorv.log");
  // A file of the leftover's shape, as a crashed copy leaves it.
  const auto makeLeftover = [](const std::string& name) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(write(fd, "old", 3), 3);
    close(fd);
    ASSERT_EQ(chmod(name.c_str(), 0), 0);  // whatever the umask
  };
  makeLeftover(Path("logs/zorv.log.partial-4242-0"));
  struct CCase {
    const char* m_Name;  // in logs/
    const char* m_What;
  };
  std::vector<CCase> cases = {
      {"zorv.log.partial-notes", "a user's file named like a copy, not numbered"},
      {"zorv.log.partial-2024", "numbered without an attempt"},
      {"zorv.log.partial-17-0x", "more after the attempt"},
      {"zorv.log.partial-18-1", "a user's file of a copy's name and its usual permissions"},
      {"zorv.log.partial-19-0", "a link to a leftover elsewhere"},
      {"zorv.log.partial-20-0", "a second name of a leftover elsewhere"},
      {"zorv.log.partial-21-0", "a copy under way, held by its live process"},
      {"zorvdbg.log.partial-22-0", "a leftover of another log's name"},
  };
  makeLeftover(Path("logs/zorv.log.partial-notes"));
  makeLeftover(Path("logs/zorv.log.partial-2024"));
  makeLeftover(Path("logs/zorv.log.partial-17-0x"));
  WriteFile(Path("logs/zorv.log.partial-18-1"), "mine");
  makeLeftover(Path("elsewhere/linked"));
  ASSERT_EQ(symlink(Path("elsewhere/linked").c_str(), Path("logs/zorv.log.partial-19-0").c_str()),
            0);
  makeLeftover(Path("elsewhere/named-twice"));
  ASSERT_EQ(link(Path("elsewhere/named-twice").c_str(), Path("logs/zorv.log.partial-20-0").c_str()),
            0);
  makeLeftover(Path("logs/zorv.log.partial-21-0"));
  const int underWay = open(Path("logs/zorv.log.partial-21-0").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(underWay, 0);
  ASSERT_EQ(flock(underWay, LOCK_EX | LOCK_NB), 0);
  makeLeftover(Path("logs/zorvdbg.log.partial-22-0"));
  if (geteuid() == 0) {
    makeLeftover(Path("logs/zorv.log.partial-23-0"));
    ASSERT_EQ(chown(Path("logs/zorv.log.partial-23-0").c_str(), 65534, 65534), 0);
    cases.push_back({"zorv.log.partial-23-0", "another user's leftover"});
  } else {
    std::printf("another user's leftover not tried: giving a file away needs root\n");
  }

  NLogOs::TFileHandle source = MakeLog(Path("source.log"), "text");
  NLogOs::TFileHandle copy = NLogOs::kNoFile;
  ASSERT_TRUE(NLogOs::CopyLogFile(source, target, copy));
  NLogOs::CloseFile(copy);
  NLogOs::CloseFile(source);
  close(underWay);

  EXPECT_FALSE(fs::exists(fs::symlink_status(Path("logs/zorv.log.partial-4242-0"))))
      << "the leftover of an ended copy stays";
  for (const CCase& each : cases) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(Path("logs/") + each.m_Name)))
        << each.m_What << " (" << each.m_Name << ") was removed";
  }
  EXPECT_TRUE(fs::exists(Path("elsewhere/linked")));
  EXPECT_EQ(ReadFile(target), "text");
}

// ---- Names -------------------------------------------------------------------------------

TEST_F(CLayerTest, AbsoluteNamesHaveNoDotComponents) {
  fs::create_directories(Path("d/e"));
  fs::create_directory_symlink(Path("d/e"), Path("link"));
  const std::string root = fs::canonical(m_Dir).string();
  const struct {
    std::string given;
    std::string absolute;
  } cases[] = {
      {Path("d/./e/x.log"), Path("d/e/x.log")},
      {Path("d//e/"), Path("d/e")},
      {Path("d/e/../x.log"), root + "/d/x.log"},
      // The parent of a link is the parent of what it leads to, as for the system.
      {Path("link/../x.log"), root + "/d/x.log"},
      {"/", "/"},
      {"/..", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NLogOs::MakeAbsoluteName(c.given), c.absolute) << c.given;
  }
  // Relative to the working directory, which is left as it was.
  const fs::path saved = fs::current_path();
  fs::current_path(Path("d/e"));
  EXPECT_EQ(NLogOs::MakeAbsoluteName("../e/./x.log"), root + "/d/e/x.log");
  EXPECT_EQ(NLogOs::MakeAbsoluteName("./x.log"), fs::current_path().string() + "/x.log");
  fs::current_path(saved);
}

TEST_F(CLayerTest, RotatedFileIsTakenUpOnlyWhenItIsWhatARotationLeaves) {
  WriteFile(Path("victim"), "");
  const struct {
    const char* name;
    bool taken;
    void (*make)(const std::string& at, const std::string& elsewhere);
  } cases[] = {
      {"an empty file of the user's", true,
       [](const std::string& at, const std::string&) { WriteFile(at, ""); }},
      {"a file with text", false,
       [](const std::string& at, const std::string&) { WriteFile(at, "theirs"); }},
      {"a link to an empty file", false,
       [](const std::string& at, const std::string& elsewhere) {
         fs::create_symlink(elsewhere, at);
       }},
      {"an empty file with a second name", false,
       [](const std::string& at, const std::string&) {
         WriteFile(at, "");
         fs::create_hard_link(at, at + ".second");
       }},
      {"an empty file another user owns (where the test may give it away)", false,
       [](const std::string& at, const std::string&) {
         WriteFile(at, "");
         if (chown(at.c_str(), geteuid() + 1, static_cast<gid_t>(-1)) != 0) {
           unlink(at.c_str());
           mkfifo(at.c_str(), 0600);  // refused as well, so the case still asks for a refusal
         }
       }},
      {"a pipe", false,
       [](const std::string& at, const std::string&) { mkfifo(at.c_str(), 0600); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string at = Path("rotated" + std::to_string(++n) + ".log");
    c.make(at, Path("victim"));
    NLogOs::TFileHandle handle = NLogOs::kNoFile;
    const NLogOs::CFileResult taken = NLogOs::OpenRotatedFile(at, handle);
    EXPECT_EQ(static_cast<bool>(taken), c.taken) << taken.m_Reason;
    NLogOs::CloseFile(handle);
  }
  // Held by a live log: not taken.
  NLogOs::TFileHandle live = MakeLog(Path("live.log"), "");
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  EXPECT_EQ(NLogOs::OpenRotatedFile(Path("live.log"), handle).m_Code, NLogOs::CFileResult::eInUse);
  NLogOs::CloseFile(live);
  EXPECT_EQ(ReadFile(Path("victim")), "");
  // A refusal keeps no descriptor: with a few free, refusals in a row (the file of text, the
  // live log) leave the next take-up the descriptors it needs.
  live = MakeLog(Path("live2.log"), "");
  {
    CDescriptorsUsedUp few(4);
    for (int i = 0; i < 8; ++i) {
      EXPECT_FALSE(NLogOs::OpenRotatedFile(Path("rotated2.log"), handle));
      EXPECT_FALSE(NLogOs::OpenRotatedFile(Path("live2.log"), handle));
    }
    const NLogOs::CFileResult taken = NLogOs::OpenRotatedFile(Path("rotated1.log"), handle);
    EXPECT_TRUE(taken) << taken.m_Reason;
    NLogOs::CloseFile(handle);
  }
  NLogOs::CloseFile(live);
}

}  // namespace
