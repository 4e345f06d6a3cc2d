// Tests of the per-OS layer. Every case is compiled and listed on every system; the cases that
// hold on one kind of system only skip themselves at run time on the others.

#include "Platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Windows is the one system whose preferred separator is the backslash.
constexpr bool kWindows = fs::path::preferred_separator == '\\';

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
  ASSERT_TRUE(out.good()) << path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test gets a directory of its own under the system's directory for temporary files,
// removed with its contents afterwards.
class CPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    m_Dir = fs::temp_directory_path() /
            ("platform_test_" + std::to_string(random()) + std::to_string(random()));
    ASSERT_TRUE(fs::create_directory(m_Dir)) << m_Dir;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(m_Dir, ignored);
  }
  std::string Path(const std::string& name) const { return (m_Dir / name).string(); }

  fs::path m_Dir;
};

// --- Creating a log file ----------------------------------------------------------------

// Makes a temporary log file and closes it again; answers its name, "" when none was made.
std::string MakeTempLog(const char* prefix, const char* extension) {
  std::string name;
  NPlatform::TFileHandle handle = NPlatform::kNoFile;
  if (!NPlatform::CreateTempLogFile(prefix, extension, name, handle)) {
    return std::string();
  }
  NPlatform::CloseFile(handle);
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
  NPlatform::TFileHandle handle = NPlatform::kNoFile;
  // Something at the name, a directory too, is left alone: the name is taken.
  WriteFile(Path("kept.log"), "kept");
  fs::create_directory(Path("dir"));
  for (const std::string& name : {Path("kept.log"), Path("dir")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(NPlatform::CreateLogFile(name, handle).m_Code, NPlatform::TFileResult::eExists);
  }
  EXPECT_EQ(ReadFile(Path("kept.log")), "kept");
  EXPECT_TRUE(fs::is_directory(Path("dir")));
  // A regular file cannot hold entries, whatever the permissions, also for root.
  WriteFile(Path("plain"), "x");
  for (const std::string& path : {Path("plain") + "/inside", Path("missing") + "/inside"}) {
    SCOPED_TRACE(path);
    const NPlatform::TFileResult made = NPlatform::CreateLogFile(path, handle);
    EXPECT_EQ(made.m_Code, NPlatform::TFileResult::eFailed);
    EXPECT_FALSE(made.m_Reason.empty());
    EXPECT_FALSE(fs::exists(path));
  }
}

// --- QueryShortPathName ------------------------------------------------------------------

TEST_F(CPlatformTest, ShortPathNameOfALongNameNamesTheSameFile) {
  if (!kWindows) {
    GTEST_SKIP() << "only Windows file systems have short names";
  }
  const std::string longName = Path("a long file name.text");
  WriteFile(longName, "contents");
  std::string shortName;
  ASSERT_TRUE(NPlatform::QueryShortPathName(longName, shortName, 260));
  SCOPED_TRACE(shortName);
  // The system chooses the short name (Wine hashes it); what it must be is an 8.3 name of
  // the same file.
  const std::string leaf = fs::path(shortName).filename().string();
  EXPECT_NE(leaf, "a long file name.text");
  EXPECT_EQ(leaf.find(' '), std::string::npos);
  EXPECT_LE(leaf.size(), 12u);
  EXPECT_EQ(ReadFile(shortName), "contents");
  EXPECT_TRUE(fs::equivalent(shortName, longName));
}

TEST_F(CPlatformTest, ShortPathNameMustFitTheBufferWithItsTerminator) {
  if (!kWindows) {
    GTEST_SKIP() << "only Windows file systems have short names";
  }
  const std::string longName = Path("another long name.text");
  WriteFile(longName, "");
  std::string shortName;
  ASSERT_TRUE(NPlatform::QueryShortPathName(longName, shortName, 260));
  const unsigned length = static_cast<unsigned>(shortName.size());

  std::string fitted = "unchanged";
  EXPECT_TRUE(NPlatform::QueryShortPathName(longName, fitted, length + 1));
  EXPECT_EQ(fitted, shortName);

  const unsigned tooSmall[] = {length, 1, 0};
  for (unsigned size : tooSmall) {
    SCOPED_TRACE(size);
    std::string none = "unchanged";
    EXPECT_FALSE(NPlatform::QueryShortPathName(longName, none, size));
    EXPECT_EQ(none, "unchanged");
  }
}

TEST_F(CPlatformTest, ShortPathNameOfAMissingFileFails) {
  std::string shortName = "unchanged";
  EXPECT_FALSE(NPlatform::QueryShortPathName(Path("no such file.text"), shortName, 260));
  EXPECT_EQ(shortName, "unchanged");
}

TEST_F(CPlatformTest, PosixHasNoShortNames) {
  if (kWindows) {
    GTEST_SKIP() << "Windows has short names";
  }
  const std::string longName = Path("a long file name.text");
  WriteFile(longName, "");
  std::string shortName = "unchanged";
  EXPECT_FALSE(NPlatform::QueryShortPathName(longName, shortName, 260));
  EXPECT_EQ(shortName, "unchanged");
}

// --- IsUNCPath ---------------------------------------------------------------------------

TEST(PlatformIsUNCPath, RecognisesNetworkNamesOnly) {
  // The cases on which every system agrees. (Wine also counts "\\?\C:\a" as UNC, where
  // Windows and the POSIX form do not; it is left out.)
  const struct {
    const char* path;
    bool unc;
  } cases[] = {
      {"\\\\server\\share\\file", true},
      {"\\\\server", true},
      {"\\\\?\\UNC\\server\\share", true},
      {"\\\\.\\pipe\\name", true},
      {"C:\\a\\b\\c", false},
      {"C:a", false},
      {"\\a\\b", false},
      {"//server/share", false},
      {"a\\\\server", false},
      {"server\\share", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(NPlatform::IsUNCPath(c.path), c.unc);
  }
}

// --- GrantEveryoneFullAccess -------------------------------------------------------------

TEST_F(CPlatformTest, GrantEveryoneFullAccessSucceedsOnFilesAndDirectories) {
  const std::string file = Path("shared.log");
  WriteFile(file, "before");
  fs::create_directory(Path("shared"));
  const std::string objects[] = {file, Path("shared")};
  for (const std::string& object : objects) {
    SCOPED_TRACE(object);
    EXPECT_TRUE(NPlatform::GrantEveryoneFullAccess(object.c_str()));
  }
  // The owner keeps full use of what was opened up.
  WriteFile(file, "after");
  EXPECT_EQ(ReadFile(file), "after");
  WriteFile(Path("shared") + "/inner", "inner");
  EXPECT_EQ(ReadFile(Path("shared") + "/inner"), "inner");
}

TEST_F(CPlatformTest, GrantEveryoneFullAccessFailsWithoutAnObject) {
  WriteFile(Path("plain"), "x");
  const std::string missing[] = {Path("missing.log"), Path("plain") + "/inside"};
  for (const std::string& object : missing) {
    SCOPED_TRACE(object);
    EXPECT_FALSE(NPlatform::GrantEveryoneFullAccess(object.c_str()));
    EXPECT_FALSE(fs::exists(object));
  }
  EXPECT_FALSE(NPlatform::GrantEveryoneFullAccess(nullptr));
}

TEST_F(CPlatformTest, PosixGrantSetsReadWriteExecuteForAll) {
  if (kWindows) {
    GTEST_SKIP() << "Windows grants through an access list, not mode bits";
  }
  const std::string file = Path("private.log");
  WriteFile(file, "");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(NPlatform::GrantEveryoneFullAccess(file.c_str()));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::all);
}

// --- QueryWorkingDirectory ---------------------------------------------------------------

// Runs each test of this group inside the test's own directory.
class CWorkingDirectoryTest : public CPlatformTest {
 protected:
  void SetUp() override {
    CPlatformTest::SetUp();
    m_Previous = fs::current_path();
    fs::current_path(m_Dir);
  }
  void TearDown() override {
    fs::current_path(m_Previous);
    CPlatformTest::TearDown();
  }
  fs::path m_Previous;
};

TEST_F(CWorkingDirectoryTest, AnswersTheProcessWorkingDirectory) {
  const std::string directory = NPlatform::QueryWorkingDirectory(260);
  ASSERT_FALSE(directory.empty());
  EXPECT_TRUE(fs::equivalent(directory, m_Dir));

  fs::create_directory(Path("sub"));
  fs::current_path(Path("sub"));
  EXPECT_TRUE(fs::equivalent(NPlatform::QueryWorkingDirectory(260), Path("sub")));
}

TEST_F(CWorkingDirectoryTest, WindowsAnswersNothingWhenTheBufferIsTooSmall) {
  if (!kWindows) {
    GTEST_SKIP() << "only the Windows call has a fixed buffer";
  }
  const std::string directory = NPlatform::QueryWorkingDirectory(260);
  const unsigned length = static_cast<unsigned>(directory.size());
  ASSERT_GT(length, 0u);
  EXPECT_EQ(NPlatform::QueryWorkingDirectory(length + 1), directory);
  const unsigned tooSmall[] = {length, 1, 0};
  for (unsigned size : tooSmall) {
    SCOPED_TRACE(size);
    EXPECT_EQ(NPlatform::QueryWorkingDirectory(size), "");
  }
}

TEST_F(CWorkingDirectoryTest, PosixAnswersTheWholeDirectoryWhateverTheBuffer) {
  if (kWindows) {
    GTEST_SKIP() << "the Windows call is bounded by its buffer";
  }
  const std::string directory = NPlatform::QueryWorkingDirectory(260);
  EXPECT_EQ(NPlatform::QueryWorkingDirectory(1), directory);
}

// --- Reading back and the coarse clock -----------------------------------------------

TEST_F(CPlatformTest, ReadBackReadsWhatWasWrittenAfterItsOffsetEvenOnceTheNameHasGone) {
  const std::string name = Path("log one.txt");
  NPlatform::TFileHandle handle = NPlatform::kNoFile;
  ASSERT_TRUE(NPlatform::CreateLogFile(name, handle));
  std::string reason;
  NPlatform::WriteToFile(handle, "checked;", 8, reason);
  NPlatform::TFileIdentity opened;
  ASSERT_TRUE(NPlatform::QueryHandleIdentity(handle, opened));
  NPlatform::TFileIdentity named;
  ASSERT_TRUE(NPlatform::QueryFileIdentity(name, named));
  EXPECT_EQ(opened.m_Index, named.m_Index);
  EXPECT_EQ(opened.m_Size, 8u);

  NPlatform::WriteToFile(handle, "since;", 6, reason);
  if (!kWindows) {
    // The name goes altogether (Windows deletes no file that is open); what was written before
    // and after stays readable through the handle.
    fs::remove(name);
    NPlatform::WriteToFile(handle, "after;", 6, reason);
  }
  std::string text = "kept:";
  EXPECT_TRUE(NPlatform::ReadBackToEnd(handle, 8, text));
  EXPECT_EQ(text, kWindows ? "kept:since;" : "kept:since;after;");
  std::string none;
  EXPECT_TRUE(NPlatform::ReadBackToEnd(handle, 1000, none));
  EXPECT_EQ(none, "");
  NPlatform::CloseFile(handle);
  NPlatform::CloseFile(NPlatform::kNoFile);  // ignored
}

TEST_F(CPlatformTest, OpenLogFileOfAMissingFileOrADeviceFails) {
  NPlatform::TFileHandle handle = NPlatform::kNoFile;
  EXPECT_FALSE(NPlatform::OpenLogFile(Path("missing"), nullptr, handle));
  // A device has no end to read back to (reading /dev/zero would never stop).
  EXPECT_EQ(NPlatform::OpenLogFile(kWindows ? "NUL" : "/dev/zero", nullptr, handle).m_Code,
            NPlatform::TFileResult::eNotFile);
  std::string text;
  EXPECT_FALSE(NPlatform::ReadBackToEnd(NPlatform::kNoFile, 0, text));
}

// --- The files a log writes ---------------------------------------------------------------------

TEST_F(CPlatformTest, CreateLogFileIsExclusiveOwnerOnlyAndNeverFollowsALink) {
  NPlatform::TFileHandle handle = NPlatform::kNoFile;
  ASSERT_TRUE(NPlatform::CreateLogFile(Path("new.log"), handle));
  std::string reason;
  EXPECT_EQ(NPlatform::WriteToFile(handle, "abc", 3, reason), 3u);
  NPlatform::CloseFile(handle);
  EXPECT_EQ(ReadFile(Path("new.log")), "abc");
  if (!kWindows) {
    EXPECT_EQ(fs::status(Path("new.log")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  // A name that is taken is refused and left alone: a file, and (POSIX) a link, dangling or not.
  EXPECT_EQ(NPlatform::CreateLogFile(Path("new.log"), handle).m_Code,
            NPlatform::TFileResult::eExists);
  EXPECT_EQ(ReadFile(Path("new.log")), "abc");
  if (!kWindows) {
    fs::create_symlink(Path("target"), Path("dangling.log"));
    EXPECT_EQ(NPlatform::CreateLogFile(Path("dangling.log"), handle).m_Code,
              NPlatform::TFileResult::eExists);
    EXPECT_FALSE(fs::exists(Path("target")));
  }
  const NPlatform::TFileResult missing = NPlatform::CreateLogFile(Path("no/such/dir.log"), handle);
  EXPECT_EQ(missing.m_Code, NPlatform::TFileResult::eFailed);
  EXPECT_FALSE(missing.m_Reason.empty());
}

TEST_F(CPlatformTest, OpenLogFileTakesOnlyTheRegularFileExpected) {
  WriteFile(Path("log"), "x");
  WriteFile(Path("other"), "y");
  NPlatform::TFileIdentity identity;
  ASSERT_TRUE(NPlatform::QueryFileIdentity(Path("log"), identity));
  NPlatform::TFileHandle handle = NPlatform::kNoFile;
  ASSERT_TRUE(NPlatform::OpenLogFile(Path("log"), &identity, handle));
  std::string reason;
  NPlatform::WriteToFile(handle, "+", 1, reason);
  NPlatform::CloseFile(handle);
  EXPECT_EQ(ReadFile(Path("log")), "x+");
  EXPECT_EQ(NPlatform::OpenLogFile(Path("other"), &identity, handle).m_Code,
            NPlatform::TFileResult::eNotFile);
  if (!kWindows) {
    // A pipe is refused at once, not waited on; a link is not followed.
    ASSERT_EQ(std::system(("mkfifo '" + Path("pipe") + "'").c_str()), 0);
    EXPECT_EQ(NPlatform::OpenLogFile(Path("pipe"), nullptr, handle).m_Code,
              NPlatform::TFileResult::eNotFile);
    fs::create_symlink(Path("log"), Path("link"));
    EXPECT_FALSE(NPlatform::OpenLogFile(Path("link"), nullptr, handle));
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
    NPlatform::TFileHandle handles[2] = {NPlatform::kNoFile, NPlatform::kNoFile};
    std::string names[2];
    NPlatform::TFileResult results[2];
    for (int i = 0; i < 2; ++i) {
      names[i] = Path("log" + std::to_string(round) + "-" + std::to_string(i));
      ASSERT_TRUE(NPlatform::CreateLogFile(names[i], handles[i]));
      std::string reason;
      NPlatform::WriteToFile(handles[i], names[i].data(), names[i].size(), reason);
    }
    std::thread other([&] { results[1] = NPlatform::PlaceLogFile(handles[1], names[1], target); });
    results[0] = NPlatform::PlaceLogFile(handles[0], names[0], target);
    other.join();
    ASSERT_NE(static_cast<bool>(results[0]), static_cast<bool>(results[1])) << "round " << round;
    const int winner = results[0] ? 0 : 1;
    EXPECT_EQ(results[1 - winner].m_Code, NPlatform::TFileResult::eInUse);
    EXPECT_EQ(ReadFile(target), names[winner]);
    EXPECT_EQ(ReadFile(names[1 - winner]), names[1 - winner]);
    for (NPlatform::TFileHandle handle : handles) {
      NPlatform::CloseFile(handle);
    }
  }
}

TEST(PlatformCoarseMonotonicTime, AdvancesWithTimeInNanoseconds) {
  const auto before = NPlatform::CoarseMonotonicTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  const auto elapsed = NPlatform::CoarseMonotonicTime() - before;
  // The clock ticks every few milliseconds (up to about 16 on Windows).
  EXPECT_GE(elapsed, std::chrono::milliseconds(40));
  EXPECT_LT(elapsed, std::chrono::seconds(30));
}

}  // namespace
