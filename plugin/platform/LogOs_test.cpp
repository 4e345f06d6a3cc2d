// Tests of the log layer. Every case is compiled and listed on every system; the cases that
// hold on one kind of system only skip themselves at run time on the others.

#include "LogOs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LogOsSeams.h"
#include "LogOsSystem.h"
#include "ScratchTest.h"
#include "SeamedTest.h"

namespace fs = std::filesystem;

namespace {

using NScratch::kWindows;
using NScratch::ReadFile;
using NScratch::WriteFile;

// Each test gets a directory of its own, removed afterwards.
class CPlatformTest : public CScratchTest {};

// --- Creating a log file ----------------------------------------------------------------

// Makes a temporary log file and closes it again; answers its name, "" when none was made.
std::string MakeTempLog(const char* prefix, const char* extension) {
  std::string name;
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  if (!NLogOs::CreateTempLogFile(prefix, extension, name, handle)) {
    return std::string();
  }
  NLogOs::CloseFile(handle);
  return name;
}

TEST_F(CPlatformTest, CreateTempLogFileMakesNewEmptyFilesInTheTemporaryDirectory) {
  const std::string prefix = "zorvkit";
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    names.push_back(MakeTempLog(prefix.c_str(), "log"));
  }
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    ASSERT_FALSE(names[i].empty());
    fs::path name(names[i]);
    EXPECT_TRUE(name.is_absolute());
    EXPECT_TRUE(fs::is_regular_file(name));
    EXPECT_EQ(fs::file_size(name), 0u);
    EXPECT_EQ(name.extension().string(), ".log");
    // The test's own directory was made in the temporary directory.
    EXPECT_TRUE(fs::equivalent(name.parent_path(), m_Dir.parent_path()));
    EXPECT_EQ(name.filename().string().rfind(prefix, 0), 0u);
    for (size_t j = 0; j < i; ++j) {
      EXPECT_NE(names[i], names[j]);
    }
  }
  for (const std::string& name : names) {
    std::error_code ignored;
    fs::remove(name, ignored);
  }
}

TEST_F(CPlatformTest, CreateTempLogFileWithoutExtensionHasNone) {
  const std::string name = MakeTempLog("zorvkitdbg", "");
  ASSERT_FALSE(name.empty());
  EXPECT_TRUE(fs::is_regular_file(name));
  EXPECT_EQ(fs::path(name).filename().string().rfind("zorvkitdbg", 0), 0u) << name;
  EXPECT_EQ(fs::path(name).extension().string(), "") << name;
  fs::remove(name);
}

TEST_F(CPlatformTest, CreateLogFileTakesNoNameThatIsTakenAndFailsWhereNoFileCanBe) {
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  // Something at the name, a directory too, is left alone: the name is taken.
  WriteFile(Path("kept.log"), "kept");
  fs::create_directory(Path("dir"));
  for (const std::string& name : {Path("kept.log"), Path("dir")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(NLogOs::CreateLogFile(name, handle).m_Code, NLogOs::CFileResult::eExists);
  }
  EXPECT_EQ(ReadFile(Path("kept.log")), "kept");
  EXPECT_TRUE(fs::is_directory(Path("dir")));
  // A regular file cannot hold entries, whatever the permissions, also for root.
  WriteFile(Path("plain"), "x");
  for (const std::string& path : {Path("plain") + "/inside", Path("missing") + "/inside"}) {
    SCOPED_TRACE(path);
    const NLogOs::CFileResult made = NLogOs::CreateLogFile(path, handle);
    EXPECT_EQ(made.m_Code, NLogOs::CFileResult::eFailed);
    EXPECT_FALSE(made.m_Reason.empty());
    EXPECT_FALSE(fs::exists(path));
  }
}

// --- Reading back and the coarse clock -----------------------------------------------

TEST_F(CPlatformTest, ReadBackReadsWhatWasWrittenAfterItsOffsetEvenOnceTheNameHasGone) {
  const std::string name = Path("log one.txt");
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  ASSERT_TRUE(NLogOs::CreateLogFile(name, handle));
  std::string reason;
  NLogOs::WriteToFile(handle, "checked;", 8, reason);
  NLogOs::CFileIdentity opened;
  ASSERT_TRUE(NLogOs::QueryHandleIdentity(handle, opened));
  NLogOs::CFileIdentity named;
  ASSERT_TRUE(NLogOs::QueryFileIdentity(name, named));
  EXPECT_EQ(opened.m_Id, named.m_Id);
  EXPECT_EQ(opened.m_Size, 8u);

  NLogOs::WriteToFile(handle, "since;", 6, reason);
  if (!kWindows) {
    // The name goes altogether (Windows deletes no file that is open); what was written before
    // and after stays readable through the handle.
    fs::remove(name);
    NLogOs::WriteToFile(handle, "after;", 6, reason);
  }
  std::string text = "kept:";
  EXPECT_TRUE(NLogOs::ReadBackToEnd(handle, 8, text));
  EXPECT_EQ(text, kWindows ? "kept:since;" : "kept:since;after;");
  std::string none;
  EXPECT_TRUE(NLogOs::ReadBackToEnd(handle, 1000, none));
  EXPECT_EQ(none, "");
  NLogOs::CloseFile(handle);
  NLogOs::CloseFile(NLogOs::kNoFile);  // ignored
}

TEST_F(CPlatformTest, OpenLogFileOfAMissingFileOrADeviceFails) {
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  EXPECT_FALSE(NLogOs::OpenLogFile(Path("missing"), nullptr, handle));
  // A device has no end to read back to (reading /dev/zero would never stop).
  EXPECT_EQ(NLogOs::OpenLogFile(kWindows ? "NUL" : "/dev/zero", nullptr, handle).m_Code,
            NLogOs::CFileResult::eNotFile);
  std::string text;
  EXPECT_FALSE(NLogOs::ReadBackToEnd(NLogOs::kNoFile, 0, text));
}

// --- The files a log writes ---------------------------------------------------------------------

TEST_F(CPlatformTest, CreateLogFileIsExclusiveOwnerOnlyAndNeverFollowsALink) {
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  ASSERT_TRUE(NLogOs::CreateLogFile(Path("new.log"), handle));
  std::string reason;
  EXPECT_EQ(NLogOs::WriteToFile(handle, "abc", 3, reason), 3u);
  NLogOs::CloseFile(handle);
  EXPECT_EQ(ReadFile(Path("new.log")), "abc");
  if (!kWindows) {
    EXPECT_EQ(fs::status(Path("new.log")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  // A name that is taken is refused and left alone: a file, and (POSIX) a link, dangling or not.
  EXPECT_EQ(NLogOs::CreateLogFile(Path("new.log"), handle).m_Code, NLogOs::CFileResult::eExists);
  EXPECT_EQ(ReadFile(Path("new.log")), "abc");
  if (!kWindows) {
    fs::create_symlink(Path("target"), Path("dangling.log"));
    EXPECT_EQ(NLogOs::CreateLogFile(Path("dangling.log"), handle).m_Code,
              NLogOs::CFileResult::eExists);
    EXPECT_FALSE(fs::exists(Path("target")));
  }
  const NLogOs::CFileResult missing = NLogOs::CreateLogFile(Path("no/such/dir.log"), handle);
  EXPECT_EQ(missing.m_Code, NLogOs::CFileResult::eFailed);
  EXPECT_FALSE(missing.m_Reason.empty());
}

TEST_F(CPlatformTest, OpenLogFileTakesOnlyTheRegularFileExpected) {
  WriteFile(Path("log"), "x");
  WriteFile(Path("other"), "y");
  NLogOs::CFileIdentity identity;
  ASSERT_TRUE(NLogOs::QueryFileIdentity(Path("log"), identity));
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  ASSERT_TRUE(NLogOs::OpenLogFile(Path("log"), &identity.m_Id, handle));
  std::string reason;
  NLogOs::WriteToFile(handle, "+", 1, reason);
  NLogOs::CloseFile(handle);
  EXPECT_EQ(ReadFile(Path("log")), "x+");
  EXPECT_EQ(NLogOs::OpenLogFile(Path("other"), &identity.m_Id, handle).m_Code,
            NLogOs::CFileResult::eTakenMeanwhile);
  if (!kWindows) {
    // A pipe is refused at once, not waited on; a link is not followed.
    ASSERT_EQ(std::system(("mkfifo '" + Path("pipe") + "'").c_str()), 0);
    EXPECT_EQ(NLogOs::OpenLogFile(Path("pipe"), nullptr, handle).m_Code,
              NLogOs::CFileResult::eNotFile);
    fs::create_symlink(Path("log"), Path("link"));
    EXPECT_FALSE(NLogOs::OpenLogFile(Path("link"), nullptr, handle));
  }
}

TEST_F(CPlatformTest, TwoPlacementsAtOneFinalNameNeverBothWin) {
  // Two threads stand for two hosts moving their logs to one final name at the same moment;
  // every round exactly one of them wins and the other's file stays where it was, whether the
  // name is free or a stale file is there.
  for (int round = 0; round < 100; ++round) {
    const std::string target = Path("zorv" + std::to_string(round) + ".log");
    if (round % 2 == 1) {
      WriteFile(target, "stale");
    }
    NLogOs::TFileHandle handles[2] = {NLogOs::kNoFile, NLogOs::kNoFile};
    std::string names[2];
    NLogOs::CFileResult results[2];
    for (int i = 0; i < 2; ++i) {
      names[i] = Path("log" + std::to_string(round) + "-" + std::to_string(i));
      ASSERT_TRUE(NLogOs::CreateLogFile(names[i], handles[i]));
      std::string reason;
      NLogOs::WriteToFile(handles[i], names[i].data(), names[i].size(), reason);
    }
    std::thread other([&] { results[1] = NLogOs::PlaceLogFile(handles[1], names[1], target); });
    results[0] = NLogOs::PlaceLogFile(handles[0], names[0], target);
    other.join();
    ASSERT_NE(static_cast<bool>(results[0]), static_cast<bool>(results[1])) << "round " << round;
    const int winner = results[0] ? 0 : 1;
    // Refused as a live log's place: Windows tells it only as a file held open, or as a name
    // taken just then.
    const NLogOs::CFileResult::TCode lost = results[1 - winner].m_Code;
    EXPECT_TRUE(lost == NLogOs::CFileResult::eInUse || lost == NLogOs::CFileResult::eHeldOpen ||
                lost == NLogOs::CFileResult::eTakenMeanwhile)
        << results[1 - winner].m_Reason;
    EXPECT_EQ(ReadFile(target), names[winner]);
    EXPECT_EQ(ReadFile(names[1 - winner]), names[1 - winner]);
    for (NLogOs::TFileHandle handle : handles) {
      NLogOs::CloseFile(handle);
    }
  }
}

TEST_F(CPlatformTest, RemoveLogFileRemovesTheFileOnlyFromANameThatLeadsToIt) {
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  ASSERT_TRUE(NLogOs::CreateLogFile(Path("mine.log"), handle));
  WriteFile(Path("theirs.log"), "theirs");
  // Before and after a move (a file renamed through its handle is removed through it too).
  EXPECT_FALSE(NLogOs::RemoveLogFile(handle, Path("theirs.log")));
  EXPECT_EQ(ReadFile(Path("theirs.log")), "theirs");
  EXPECT_TRUE(fs::exists(Path("mine.log")));
  ASSERT_TRUE(NLogOs::PlaceLogFile(handle, Path("mine.log"), Path("moved.log")));
  EXPECT_FALSE(NLogOs::RemoveLogFile(handle, Path("theirs.log")));
  EXPECT_EQ(ReadFile(Path("theirs.log")), "theirs");
  EXPECT_FALSE(NLogOs::RemoveLogFile(handle, Path("mine.log")));  // its old name: nothing there
  EXPECT_TRUE(fs::exists(Path("moved.log")));
  EXPECT_TRUE(NLogOs::RemoveLogFile(handle, Path("moved.log")));
  NLogOs::CloseFile(handle);
  EXPECT_FALSE(fs::exists(Path("moved.log")));
  EXPECT_EQ(ReadFile(Path("theirs.log")), "theirs");
}

TEST_F(CPlatformTest, RemoveOwnFileRemovesOnlyTheFileItsIdentityNamesBirthKnownOrNot) {
  WriteFile(Path("mine.log"), "mine");
  WriteFile(Path("theirs.log"), "theirs");
  NLogOs::CFileIdentity mine;
  ASSERT_TRUE(NLogOs::QueryFileIdentity(Path("mine.log"), mine));
  NLogOs::CFileIdentity noBirth = mine;
  noBirth.m_Id.m_Birth = 0;  // as where the system tells no birth
  for (const NLogOs::CFileIdentity* identity : {&mine, &noBirth}) {
    EXPECT_FALSE(NLogOs::RemoveOwnFile(Path("theirs.log"), *identity));
    EXPECT_EQ(ReadFile(Path("theirs.log")), "theirs");
  }
  EXPECT_TRUE(NLogOs::RemoveOwnFile(Path("mine.log"), noBirth));
  EXPECT_FALSE(fs::exists(Path("mine.log")));
}

TEST_F(CPlatformTest, MoveIntoAMissingDirectoryFailsWithTheSystemsReasonNotAnUnsureLiveLog) {
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  ASSERT_TRUE(NLogOs::CreateLogFile(Path("mine.log"), handle));
  const std::string target = Path("missing") + (kWindows ? "\\" : "/") + "zorv.log";
  for (bool bCopy : {false, true}) {
    SCOPED_TRACE(bCopy ? "later move" : "first move");
    NLogOs::TFileHandle copy = NLogOs::kNoFile;
    const NLogOs::CFileResult moved = bCopy
                                          ? NLogOs::CopyLogFile(handle, target, copy)
                                          : NLogOs::PlaceLogFile(handle, Path("mine.log"), target);
    EXPECT_EQ(moved.m_Code, NLogOs::CFileResult::eFailed) << moved.m_Reason;
    EXPECT_EQ(moved.m_Reason.find("live log"), std::string::npos) << moved.m_Reason;
    EXPECT_FALSE(moved.m_Reason.empty());
    EXPECT_FALSE(fs::exists(Path("missing")));
    EXPECT_TRUE(fs::exists(Path("mine.log")));
  }
  NLogOs::CloseFile(handle);
}

// Holds the placement lock of one final name on a thread of its own, as another host's move
// does, until Release.
class CPlacementHolder {
 public:
  explicit CPlacementHolder(const std::string& to) {
    m_Thread = std::thread([this, to] {
      NLogOs::NSystem::CPlacementLock lock;
      m_Error = lock.Try(to);
      std::unique_lock<std::mutex> guard(m_Mutex);
      m_bTaken = true;
      m_Changed.notify_all();
      m_Changed.wait(guard, [this] { return m_bReleased; });
    });
    std::unique_lock<std::mutex> guard(m_Mutex);
    m_Changed.wait(guard, [this] { return m_bTaken; });
  }
  ~CPlacementHolder() { Release(); }
  // 0 when the holder took the lock.
  NLogOs::NSystem::TError GetError() const { return m_Error; }
  void Release() {
    {
      std::lock_guard<std::mutex> guard(m_Mutex);
      m_bReleased = true;
    }
    m_Changed.notify_all();
    if (m_Thread.joinable()) {
      m_Thread.join();
    }
  }

 private:
  std::thread m_Thread;
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  bool m_bTaken = false;
  bool m_bReleased = false;
  NLogOs::NSystem::TError m_Error = 0;
};

TEST_F(CPlatformTest, PlacementWaitsForAnotherAtTheSameNameABoundedTimeThenFailsSayingSo) {
  WriteFile(Path("zorv.log"), "stale");
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  ASSERT_TRUE(NLogOs::CreateLogFile(Path("mine.log"), handle));
  NLogOs::NSeams::g_PlacementWait = std::chrono::milliseconds(300);
  CPlacementHolder other(Path("zorv.log"));
  ASSERT_EQ(other.GetError(), 0u);

  const auto start = std::chrono::steady_clock::now();
  const NLogOs::CFileResult waited =
      NLogOs::PlaceLogFile(handle, Path("mine.log"), Path("zorv.log"));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(waited.m_Code, NLogOs::CFileResult::eMoveUnderWay) << waited.m_Reason;
  EXPECT_EQ(waited.m_Reason, "another move into that directory is under way");
  EXPECT_EQ(ReadFile(Path("zorv.log")), "stale");
  EXPECT_TRUE(fs::exists(Path("mine.log")));

  // Once the other placement ended, the stale file is replaced.
  other.Release();
  EXPECT_TRUE(NLogOs::PlaceLogFile(handle, Path("mine.log"), Path("zorv.log")));
  EXPECT_FALSE(fs::exists(Path("mine.log")));
  NLogOs::NSeams::g_PlacementWait = std::chrono::milliseconds(0);
  NLogOs::CloseFile(handle);
}

TEST(PlatformFixedHash, IsTheSameNumberInEveryProcessWhateverItsWidth) {
  // The 64-bit FNV-1a test vectors: the names of shared locks made from it are the same in a
  // 32- and a 64-bit host.
  EXPECT_EQ(NLogOs::NSystem::FixedHash(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(NLogOs::NSystem::FixedHash("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(NLogOs::NSystem::FixedHash("foobar"), 0x85944171f73967e8ull);
}

// --- Interleavings and faults the layer's seams make happen every time ---------------------

TEST_F(CSeamedTest, FreeNameIsNotTakenFromALiveLogThatArrivesMeanwhile) {
  // The name is free when looked at; before the rename, another host's log takes it.
  static NLogOs::TFileHandle s_Arrived;
  s_Arrived = NLogOs::kNoFile;
  NLogOs::NSeams::g_AtFreeName = [](const std::string& to) {
    NLogOs::NSeams::g_AtFreeName = nullptr;
    s_Arrived = MakeLog(to, "arrived;");
  };
  NLogOs::TFileHandle handle = MakeLog(Path("mine.log"), "mine;");
  const NLogOs::CFileResult placed =
      NLogOs::PlaceLogFile(handle, Path("mine.log"), Path("zorv.log"));
  EXPECT_EQ(placed.m_Code, NLogOs::CFileResult::eInUse) << placed.m_Reason;
  EXPECT_EQ(ReadFile(Path("zorv.log")), "arrived;");
  EXPECT_EQ(ReadFile(Path("mine.log")), "mine;");
  NLogOs::CloseFile(s_Arrived);
  NLogOs::CloseFile(handle);
}

TEST_F(CSeamedTest, TwoPlacementsOntoOneStaleFileTakeTurnsUnderTheDirectoryLock) {
  // The first placement has found the stale file stale and is about to replace it; a second
  // host's placement starts just then. It must wait for the first to finish and then find the
  // first one's live log; had it not to wait, both would replace "the stale file", the later
  // one the earlier one's live log.
  WriteFile(Path("zorv.log"), "stale");
  struct CSecond {
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_bStarted = false;
    bool m_bAtLock = false;
    bool m_bDone = false;
    NLogOs::CFileResult m_Result;
    NLogOs::TFileHandle m_Handle = NLogOs::kNoFile;
    std::string m_Name;
    std::thread m_Thread;
  };
  static CSecond* s_pSecond;
  CSecond second;
  s_pSecond = &second;
  second.m_Name = Path("second.log");
  second.m_Handle = MakeLog(second.m_Name, "second;");
  // The first placement passes the directory lock before its replacement: only a call made
  // after the second one started is the second one's.
  NLogOs::NSeams::g_AtDirectoryLock = [](const std::string&) {
    std::lock_guard<std::mutex> lock(s_pSecond->m_Mutex);
    if (s_pSecond->m_bStarted) {
      s_pSecond->m_bAtLock = true;
      s_pSecond->m_Changed.notify_all();
    }
  };
  NLogOs::NSeams::g_BeforeReplace = [](const std::string& to) {
    NLogOs::NSeams::g_BeforeReplace = nullptr;
    CSecond& other = *s_pSecond;
    std::unique_lock<std::mutex> lock(other.m_Mutex);
    other.m_bStarted = true;
    other.m_Thread = std::thread([&other, to] {
      other.m_Result = NLogOs::PlaceLogFile(other.m_Handle, other.m_Name, to);
      std::lock_guard<std::mutex> done(other.m_Mutex);
      other.m_bDone = true;
      other.m_Changed.notify_all();
    });
    other.m_Changed.wait(lock, [&other] { return other.m_bAtLock || other.m_bDone; });
  };
  NLogOs::TFileHandle first = MakeLog(Path("first.log"), "first;");
  const NLogOs::CFileResult placed =
      NLogOs::PlaceLogFile(first, Path("first.log"), Path("zorv.log"));
  second.m_Thread.join();

  EXPECT_TRUE(placed) << placed.m_Reason;
  EXPECT_EQ(second.m_Result.m_Code, NLogOs::CFileResult::eInUse) << second.m_Result.m_Reason;
  EXPECT_EQ(ReadFile(Path("zorv.log")), "first;");
  EXPECT_EQ(ReadFile(second.m_Name), "second;");
  NLogOs::CloseFile(first);
  NLogOs::CloseFile(second.m_Handle);
}

TEST_F(CSeamedTest, RotatedFileIsTakenUpOnlyUnderThePlacementLockAndWhileTheNameLeadsToIt) {
  // A placement holds the lock of the name: the take-up waits for it, a bounded time.
  WriteFile(Path("zorv.log"), "");
  NLogOs::NSeams::g_PlacementWait = std::chrono::milliseconds(50);
  NLogOs::TFileHandle taken = NLogOs::kNoFile;
  {
    CPlacementHolder other(Path("zorv.log"));
    ASSERT_EQ(other.GetError(), 0u);
    const NLogOs::CFileResult refused = NLogOs::OpenRotatedFile(Path("zorv.log"), taken);
    EXPECT_EQ(refused.m_Code, NLogOs::CFileResult::eMoveUnderWay) << refused.m_Reason;
    EXPECT_EQ(taken, NLogOs::kNoFile);
  }
  const NLogOs::CFileResult done = NLogOs::OpenRotatedFile(Path("zorv.log"), taken);
  EXPECT_TRUE(done) << done.m_Reason;
  NLogOs::CloseFile(taken);
  if (kWindows) {
    return;  // no rename of a file held open as a log there
  }
  // A rotation renames the file between its opening and the look at the name: what is at the
  // name now is another file, and the one opened has left it.
  NLogOs::NSeams::g_AtTakeUp = [](const std::string& path) {
    NLogOs::NSeams::g_AtTakeUp = nullptr;
    fs::rename(path, path + ".1");
    WriteFile(path, "");
  };
  taken = NLogOs::kNoFile;
  const NLogOs::CFileResult moved = NLogOs::OpenRotatedFile(Path("zorv.log"), taken);
  EXPECT_EQ(moved.m_Code, NLogOs::CFileResult::eTakenMeanwhile) << moved.m_Reason;
  EXPECT_EQ(taken, NLogOs::kNoFile);
  NLogOs::CloseFile(taken);
}

TEST_F(CSeamedTest, StaleFileKeepsItsLiveMarkUntilThePlacementReplacedIt) {
  if (kWindows) {
    GTEST_SKIP() << "Windows replaces no file that is open: the probe goes before the rename";
  }
  // Between the look at the stale file and its replacement, another host opens it as its log:
  // that must fail, else the placement would replace a live log.
  static NLogOs::CFileResult s_Opened;
  static NLogOs::TFileHandle s_Other;
  s_Other = NLogOs::kNoFile;
  WriteFile(Path("zorv.log"), "");
  NLogOs::NSeams::g_BeforeReplace = [](const std::string& to) {
    NLogOs::NSeams::g_BeforeReplace = nullptr;
    s_Opened = NLogOs::OpenLogFile(to, nullptr, s_Other);
  };
  NLogOs::TFileHandle handle = MakeLog(Path("mine.log"), "mine;");
  const NLogOs::CFileResult placed =
      NLogOs::PlaceLogFile(handle, Path("mine.log"), Path("zorv.log"));
  EXPECT_TRUE(placed) << placed.m_Reason;
  EXPECT_EQ(s_Opened.m_Code, NLogOs::CFileResult::eInUse) << s_Opened.m_Reason;
  EXPECT_EQ(ReadFile(Path("zorv.log")), "mine;");
  NLogOs::CloseFile(s_Other);
  NLogOs::CloseFile(handle);
}

TEST_F(CSeamedTest, CopyGoesInBlocksAndARefusedOneCopiesNothing) {
  std::string big;
  for (int i = 0; big.size() < (1u << 20); ++i) {
    big += std::to_string(i) + ";";
  }
  NLogOs::TFileHandle source = MakeLog(Path("source.log"), big);
  static std::vector<unsigned long long> s_Blocks;
  s_Blocks.clear();
  NLogOs::NSeams::g_AfterCopyBlock = [](unsigned long long copied) { s_Blocks.push_back(copied); };
  for (bool bNamed : {false, true}) {
    SCOPED_TRACE(bNamed ? "named from the start" : "unnamed until whole");
    NLogOs::NSeams::g_NoUnnamedCopies = bNamed;
    s_Blocks.clear();
    const std::string target = Path(bNamed ? "named.log" : "unnamed.log");
    NLogOs::TFileHandle copy = NLogOs::kNoFile;
    ASSERT_TRUE(NLogOs::CopyLogFile(source, target, copy));
    EXPECT_EQ(ReadFile(target), big);
    ASSERT_GT(s_Blocks.size(), 1u) << "copied at one go";
    for (std::size_t i = 0; i < s_Blocks.size(); ++i) {
      EXPECT_LE(s_Blocks[i] - (i == 0 ? 0 : s_Blocks[i - 1]), 1u << 16) << "block " << i;
    }
    EXPECT_EQ(s_Blocks.back(), big.size());
    // The copy writes on at its end, also after it was emptied in place (no hole of the old
    // length before the next text), and it is a live log that no other move replaces.
    std::string reason;
    NLogOs::WriteToFile(copy, "+", 1, reason);
    EXPECT_EQ(ReadFile(target), big + "+");
    fs::resize_file(target, 0);
    NLogOs::WriteToFile(copy, "after;", 6, reason);
    EXPECT_EQ(ReadFile(target), "after;");
    NLogOs::TFileHandle other = NLogOs::kNoFile;
    EXPECT_EQ(NLogOs::OpenLogFile(target, nullptr, other).m_Code, NLogOs::CFileResult::eInUse);
    NLogOs::CloseFile(other);
    NLogOs::CloseFile(copy);
  }
  // A live log at the final name: refused before a byte is copied, and nothing is left.
  NLogOs::TFileHandle live = MakeLog(Path("live.log"), "live;");
  const std::vector<std::string> before = Entries();
  s_Blocks.clear();
  NLogOs::TFileHandle copy = NLogOs::kNoFile;
  EXPECT_EQ(NLogOs::CopyLogFile(source, Path("live.log"), copy).m_Code,
            NLogOs::CFileResult::eInUse);
  EXPECT_TRUE(s_Blocks.empty()) << "copied before the refusal";
  EXPECT_EQ(Entries(), before);
  EXPECT_EQ(ReadFile(Path("live.log")), "live;");
  NLogOs::CloseFile(live);
  NLogOs::CloseFile(source);
}

TEST_F(CSeamedTest, LiveLogThatTakesTheFinalNameDuringACopyIsNeitherReplacedNorRemoved) {
  // The final name is free, or holds a stale file, when the copy starts; another host's log
  // takes it while the copy goes on. The copy is refused at the end and leaves nothing.
  NLogOs::TFileHandle source = MakeLog(Path("source.log"), "text");
  static NLogOs::TFileHandle s_Arrived;
  static std::string s_Target;
  for (bool bNamed : {false, true}) {
    for (bool bStale : {false, true}) {
      SCOPED_TRACE(std::string(bNamed ? "named from the start" : "unnamed until whole") +
                   (bStale ? ", a stale file there first" : ", nothing there first"));
      NLogOs::NSeams::g_NoUnnamedCopies = bNamed;
      s_Target = Path(std::string("zorv") + (bNamed ? "n" : "u") + (bStale ? "s" : "f") + ".log");
      if (bStale) {
        WriteFile(s_Target, "stale");
      }
      s_Arrived = NLogOs::kNoFile;
      NLogOs::NSeams::g_AfterCopyBlock = [](unsigned long long) {
        NLogOs::NSeams::g_AfterCopyBlock = nullptr;
        std::error_code ignored;
        fs::remove(s_Target, ignored);
        s_Arrived = MakeLog(s_Target, "arrived;");
      };
      // What is there afterwards: what was, and the arrived log.
      std::vector<std::string> expected = Entries();
      if (!bStale) {
        expected.push_back(fs::path(s_Target).filename().string());
        std::sort(expected.begin(), expected.end());
      }
      NLogOs::TFileHandle copy = NLogOs::kNoFile;
      const NLogOs::CFileResult copied = NLogOs::CopyLogFile(source, s_Target, copy);
      EXPECT_EQ(copied.m_Code, NLogOs::CFileResult::eInUse) << copied.m_Reason;
      EXPECT_EQ(copy, NLogOs::kNoFile);
      EXPECT_EQ(ReadFile(s_Target), "arrived;");
      EXPECT_EQ(Entries(), expected) << "a copy was left behind";
      NLogOs::CloseFile(s_Arrived);
    }
  }
  NLogOs::CloseFile(source);
}

TEST(PlatformCoarseMonotonicTime, AdvancesWithTimeInNanoseconds) {
  const auto before = NLogOs::CoarseMonotonicTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  const auto elapsed = NLogOs::CoarseMonotonicTime() - before;
  // The clock ticks every few milliseconds (up to about 16 on Windows).
  EXPECT_GE(elapsed, std::chrono::milliseconds(40));
  EXPECT_LT(elapsed, std::chrono::seconds(30));
}

}  // namespace
