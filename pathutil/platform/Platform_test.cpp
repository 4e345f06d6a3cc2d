// Tests of the path library's per-OS layer. Every case is compiled and listed on every system; the
// cases that hold on one kind of system only skip themselves at run time on the others.

#include "Platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ScratchTest.h"

namespace fs = std::filesystem;

namespace {

using NScratch::kWindows;
using NScratch::ReadFile;
using NScratch::WriteFile;

// Each test gets a directory of its own, removed afterwards.
class CPlatformTest : public CScratchTest {};

// --- QueryShortPathName ------------------------------------------------------------------

TEST_F(CPlatformTest, ShortPathNameOfALongNameNamesTheSameFile) {
  if (!kWindows) {
    GTEST_SKIP() << "only Windows file systems have short names";
  }
  const std::string longName = Path("a long file name.text");
  WriteFile(longName, "contents");
  std::string shortName;
  // An assertion, because the checks below open the file through shortName, which stays empty when
  // the query fails.
  ASSERT_TRUE(NPlatform::QueryShortPathName(longName, shortName, 260));
  SCOPED_TRACE(shortName);
  // The system chooses the short name (Wine hashes it); what it must be is an 8.3 name of
  // the same file.
  const std::string leaf = fs::path(shortName).filename().string();
  EXPECT_NE(leaf, "a long file name.text");
  EXPECT_EQ(leaf.find(' '), std::string::npos);
  // At most eight characters, a dot and three more: 8 + 1 + 3 = 12.
  EXPECT_LE(leaf.size(), 12u);
  EXPECT_EQ(ReadFile(shortName), "contents");
  // Equal contents could also come from a copy; equivalence shows that both names lead to one
  // file.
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
  // The smallest size that works: a short form of 20 characters needs 21, and the query refuses a
  // length that is not below the buffer size.
  EXPECT_TRUE(NPlatform::QueryShortPathName(longName, fitted, length + 1));
  EXPECT_EQ(fitted, shortName);

  // With exactly length there is room for the characters but not the terminator; 0 is refused
  // before the system is asked.
  const unsigned tooSmall[] = {length, 1, 0};
  for (unsigned size : tooSmall) {
    SCOPED_TRACE(size);
    // Set afresh for each size, so that a refusal which still wrote to its output shows up.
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
  // The file exists, so false here means that the system has no short names, not that the file is
  // missing.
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
  // In the POSIX form the "?\UNC\" name matches the long prefix, while the pipe name passes the
  // general rule because its third character is '.', not '?'. Forward slashes and backslashes
  // further in do not count.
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
  // Making an entry inside needs write and search permission on the directory itself, which the
  // file above cannot show.
  WriteFile(Path("shared") + "/inner", "inner");
  EXPECT_EQ(ReadFile(Path("shared") + "/inner"), "inner");
}

TEST_F(CPlatformTest, GrantEveryoneFullAccessFailsWithoutAnObject) {
  WriteFile(Path("plain"), "x");
  // Two ways to have no object: nothing by that name, and a path that runs through a regular file
  // as if it were a directory.
  const std::string missing[] = {Path("missing.log"), Path("plain") + "/inside"};
  for (const std::string& object : missing) {
    SCOPED_TRACE(object);
    EXPECT_FALSE(NPlatform::GrantEveryoneFullAccess(object.c_str()));
    // The refused call must not have created the object either.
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
  // Starts from 0600, so every group and other bit, and the owner's execute bit, must come from
  // the call: 0600 becomes 0777.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(NPlatform::GrantEveryoneFullAccess(file.c_str()));
  // The mask leaves out the set-id and sticky bits, which the POSIX form carries over from the old
  // mode.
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
    // Leaves the test's directory before the base class removes it: Windows does not remove a
    // directory that is a process's working directory.
    fs::current_path(m_Previous);
    CPlatformTest::TearDown();
  }
  // The working directory belongs to the whole process, so without going back later tests would
  // start in a removed directory.
  fs::path m_Previous;
};

TEST_F(CWorkingDirectoryTest, AnswersTheProcessWorkingDirectory) {
  const std::string directory = NPlatform::QueryWorkingDirectory(260);
  ASSERT_FALSE(directory.empty());
  // Compared as directories, not as text: the system may spell the name differently, for instance
  // with links resolved.
  EXPECT_TRUE(fs::equivalent(directory, m_Dir));

  fs::create_directory(Path("sub"));
  // A second move within one test shows that the answer is asked for anew on each call, not kept
  // from the first.
  fs::current_path(Path("sub"));
  EXPECT_TRUE(fs::equivalent(NPlatform::QueryWorkingDirectory(260), Path("sub")));
}

TEST_F(CWorkingDirectoryTest, WindowsAnswersNothingWhenTheBufferIsTooSmall) {
  if (!kWindows) {
    GTEST_SKIP() << "only the Windows call has a fixed buffer";
  }
  const std::string directory = NPlatform::QueryWorkingDirectory(260);
  const unsigned length = static_cast<unsigned>(directory.size());
  // A failed query also answers "", and the comparisons below would then pass without testing
  // anything.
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
  // The POSIX form ignores the size and doubles its own buffer from 256 bytes until the name fits;
  // a size of 1, if obeyed, would hold only the terminator.
  EXPECT_EQ(NPlatform::QueryWorkingDirectory(1), directory);
}

}  // namespace
