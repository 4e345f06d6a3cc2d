#include "FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "HostTest.h"

namespace {

namespace fs = std::filesystem;

using TWords = std::vector<std::string>;

class CFileSystemTest : public CHostTest {
 protected:
  bool OnPosix() { return Eval("set ::tcl_platform(platform)") == "unix"; }

  // TempPath(name) in native form (evaluates "file native").
  std::string Native(const std::string& name) const { return CFilePath(TempPath(name)); }

  static bool Present(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
  }

  void MakeDirectories(const std::string& path) {
    std::error_code error;
    fs::create_directories(path, error);
    ASSERT_FALSE(error) << path;
  }
};

// --- Deleting --------------------------------------------------------------------------------

TEST_F(CFileSystemTest, DeleteFilesWithNothingThatExistsSucceedsWithoutDeleting) {
  StartCommandTrace();
  EXPECT_TRUE(DeleteFiles({}));
  EXPECT_TRUE(m_Commands.empty());

  EXPECT_TRUE(DeleteFiles({TempPath("missing"), "missing too"}));
  // Each name is brought to native form and asked for; none is deleted.
  EXPECT_EQ(FileCommands("native").size(), 2u);
  EXPECT_EQ(FileCommands("exists").size(), 2u);
  EXPECT_TRUE(FileCommands("delete").empty());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(CFileSystemTest, DeleteFilesWalksOnAfterAFailedDelete) {
  // A file that exists but cannot be deleted, whoever runs the test (root included): on
  // Windows one held open, elsewhere one of the process file system.
  std::ofstream held;
  std::string undeletable = "/proc/self/status";
  if (fs::path::preferred_separator == '\\') {
    WriteFile(TempPath("held"), "open");
    held.open(TempPath("held"), std::ios::app);
    undeletable = Native("held");
  } else if (!fs::exists(undeletable)) {
    GTEST_SKIP() << "no process file system here";
  }
  WriteFile(TempPath("-second"), "goes, although its name begins with a dash");
  MakeDirectories(TempPath("third/inner"));
  WriteFile(TempPath("third/inner/file"), "goes with its directory");

  const std::vector<TWords> expected = {{"file", "delete", "-force", "--", undeletable},
                                        {"file", "delete", "-force", "--", "-second"},
                                        {"file", "delete", "-force", "--", Native("third")}};

  StartCommandTrace();
  EXPECT_FALSE(DeleteFiles({undeletable, TempPath("missing"), "-second", TempPath("third")}));

  EXPECT_TRUE(fs::exists(undeletable));
  EXPECT_FALSE(Present(TempPath("-second")));
  EXPECT_FALSE(Present(TempPath("third")));
  EXPECT_EQ(FileCommands("delete"), expected);
  EXPECT_TRUE(Errors().empty());
}

// With its working directory deleted the engine would take relative names from the nearest
// directory above, where "plain" names another file.
TEST_F(CFileSystemTest, DeletePathRefusesTheDirectoryThatHoldsTheWorkingDirectory) {
  MakeDirectories(TempPath("outer/inner"));
  WriteFile(TempPath("plain"), "not to be deleted");
  WriteFile(TempPath("outer/inner/plain"), "named");
  Eval("cd {" + TempPath("outer/inner") + "}");
  EXPECT_FALSE(DeletePath(TempPath("outer"), true));
  EXPECT_FALSE(CFilePath(TempPath("outer/inner")).Delete(true));
  EXPECT_TRUE(fs::is_directory(TempPath("outer/inner")));
  EXPECT_TRUE(DeletePath("plain", false));
  EXPECT_FALSE(Present(TempPath("outer/inner/plain")));
  EXPECT_EQ(ReadFile(TempPath("plain")), "not to be deleted");
  Eval("cd {" + TempDir() + "}");
  EXPECT_TRUE(DeletePath(TempPath("outer"), true));
  EXPECT_FALSE(Present(TempPath("outer")));
}

TEST_F(CFileSystemTest, DeletingANonEmptyDirectoryNeedsForce) {
  MakeDirectories(TempPath("full/sub"));
  WriteFile(TempPath("full/sub/file"), "x");
  const std::string directory = Native("full");

  StartCommandTrace();
  EXPECT_FALSE(DeletePath(directory, false));
  EXPECT_TRUE(Present(TempPath("full/sub/file")));
  EXPECT_TRUE(CFilePath(directory).Delete(true));
  EXPECT_FALSE(Present(directory));

  const std::vector<TWords> expected = {{"file", "delete", "--", directory},
                                        {"file", "delete", "-force", "--", directory}};
  EXPECT_EQ(FileCommands("delete"), expected);
  EXPECT_TRUE(Errors().empty());
}

// --- Creating, renaming, copying -------------------------------------------------------------

TEST_F(CFileSystemTest, MakeDirectoryCreatesParentsAndAcceptsAnExistingDirectory) {
  WriteFile(TempPath("plain"), "a regular file");
  const struct {
    std::string path;
    bool made;
  } cases[] = {
      {TempPath("a/b/c"), true},
      {TempPath("a/b"), true},  // exists by now
      {TempPath("plain/sub"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CFilePath(c.path).MakeDirectory(), c.made);
    EXPECT_EQ(fs::is_directory(c.path), c.made);
  }
  // Failures are answered, not reported.
  EXPECT_TRUE(Errors().empty());
}

// A link that leads nowhere is no directory, and the engine's mkdir makes none there although
// it answers success.
TEST_F(CFileSystemTest, MakeDirectoryAtALinkThatLeadsNowhereFails) {
  std::error_code error;
  fs::create_symlink(TempPath("missing"), TempPath("dangling"), error);
  if (error) {
    GTEST_SKIP() << "no symbolic links here: " << error.message();
  }
  EXPECT_FALSE(CFilePath(TempPath("dangling")).MakeDirectory());
  EXPECT_FALSE(fs::is_directory(TempPath("dangling")));
  EXPECT_TRUE(Errors().empty());
}

TEST_F(CFileSystemTest, RenameToReplacesAnExistingTarget) {
  WriteFile(TempPath("new"), "new contents");
  WriteFile(TempPath("old"), "old contents");
  CFilePath target(TempPath("old"));
  const std::vector<TWords> expected = {
      {"file", "rename", "-force", "--", Native("new"), Native("old")}};

  StartCommandTrace();
  EXPECT_TRUE(CFilePath(TempPath("new")).RenameTo(target));

  EXPECT_EQ(ReadFile(TempPath("old")), "new contents");
  EXPECT_FALSE(Present(TempPath("new")));
  EXPECT_EQ(FileCommands("rename"), expected);
}

TEST_F(CFileSystemTest, CopyIntoDirectoryReplacesAFileOfTheSameNameAndKeepsTheSource) {
  MakeDirectories(TempPath("from"));
  MakeDirectories(TempPath("into"));
  WriteFile(TempPath("from/log.txt"), "new contents");
  WriteFile(TempPath("into/log.txt"), "old contents");
  const CFilePath directory(TempPath("into"));
  const std::vector<TWords> expected = {
      {"file", "copy", "-force", "--", Native("from/log.txt"), Native("into/log.txt")}};

  StartCommandTrace();
  EXPECT_TRUE(CFilePath(TempPath("from/log.txt")).CopyIntoDirectory(directory));

  EXPECT_EQ(ReadFile(TempPath("into/log.txt")), "new contents");
  EXPECT_EQ(ReadFile(TempPath("from/log.txt")), "new contents");
  // The directory passed in is the caller's and stays as it was.
  EXPECT_EQ(directory, Native("into"));
  EXPECT_EQ(FileCommands("copy"), expected);
}

// The engine would copy the copy again and again until the names grow too long, and leave a
// tree thousands of levels deep behind its failure.
TEST_F(CFileSystemTest, CopyIntoDirectoryRefusesADirectoryCopiedIntoItsOwnTree) {
  MakeDirectories(TempPath("tree/sub"));
  WriteFile(TempPath("tree/file"), "contents");
  // Into the directory that holds it, the target is the tree itself.
  for (const std::string& into : {TempPath("tree"), TempPath("tree/sub"), TempDir()}) {
    SCOPED_TRACE(into);
    EXPECT_FALSE(CFilePath(TempPath("tree")).CopyIntoDirectory(CFilePath(into)));
  }
  EXPECT_FALSE(Present(TempPath("tree/tree")));
  EXPECT_FALSE(Present(TempPath("tree/sub/tree")));
  EXPECT_TRUE(Errors().empty());
  // Into a directory beside it, the tree is copied.
  MakeDirectories(TempPath("beside"));
  EXPECT_TRUE(CFilePath(TempPath("tree")).CopyIntoDirectory(CFilePath(TempPath("beside"))));
  EXPECT_EQ(ReadFile(TempPath("beside/tree/file")), "contents");
}

TEST_F(CFileSystemTest, CopyIntoAnEmptyDirectoryCopiesNothing) {
  // An empty directory is what a path whose text could not be normalized holds; joined with
  // the source's name it would name that name in the working directory, where the source may
  // itself lie: the tree would then be copied into itself.
  MakeDirectories(TempPath("tree"));
  WriteFile(TempPath("tree/file"), "contents");
  Eval("cd {" + TempPath("tree") + "}");
  EXPECT_FALSE(CFilePath(TempPath("tree")).CopyIntoDirectory(CFilePath()));
  EXPECT_FALSE(CFilePath(TempPath("tree/file")).CopyIntoDirectory(CFilePath()));
  Eval("cd {" + TempDir() + "}");
  EXPECT_FALSE(Present(TempPath("tree/tree")));
  EXPECT_EQ(ReadFile(TempPath("tree/file")), "contents");
}

// A directory named through a link inside it whose name is the source's: the copy's place is
// that link, which the engine deletes to make room, and then it has no road left to the place.
TEST_F(CFileSystemTest, CopyIntoDirectoryKeepsALinkItsOwnTargetGoesThrough) {
  MakeDirectories(TempPath("dir"));
  std::error_code error;
  fs::create_directory_symlink(TempPath("dir"), TempPath("dir/name"), error);
  if (error) {
    GTEST_SKIP() << "no symbolic links here: " << error.message();
  }
  WriteFile(TempPath("name"), "contents");
  EXPECT_FALSE(CFilePath(TempPath("name")).CopyIntoDirectory(CFilePath(TempPath("dir/name"))));
  EXPECT_TRUE(fs::is_symlink(TempPath("dir/name")));
  EXPECT_EQ(ReadFile(TempPath("name")), "contents");
  EXPECT_TRUE(Errors().empty());
}

// On POSIX a backslash is a name's own character: the copy keeps the whole name.
TEST_F(CFileSystemTest, CopyIntoDirectoryKeepsALeadingBackslashOfTheName) {
  if (!OnPosix()) {
    GTEST_SKIP() << "a backslash separates names here";
  }
  MakeDirectories(TempPath("into"));
  WriteFile(TempPath("\\name"), "contents");
  EXPECT_TRUE(CFilePath(TempPath("\\name")).CopyIntoDirectory(CFilePath(TempPath("into"))));
  EXPECT_EQ(ReadFile(TempPath("into/\\name")), "contents");
  EXPECT_FALSE(Present(TempPath("into/name")));
}

TEST_F(CFileSystemTest, NamesWithLeadingDashBlanksAndBracketsStayNames) {
  MakeDirectories(TempPath("into"));
  const CFilePath directory(TempPath("into"));
  for (const std::string name : {"-lead", "with space", "br[ack]et {x} $y;"}) {
    SCOPED_TRACE(name);
    WriteFile(TempPath(name), name);
    // Relative to the working directory, so the name itself is the first word.
    const CFilePath source(name);
    CFilePath target(name + ".moved");
    EXPECT_TRUE(source.RenameTo(target));
    EXPECT_TRUE(target.CopyIntoDirectory(directory));
    EXPECT_EQ(ReadFile(TempPath("into/" + name + ".moved")), name);
    EXPECT_TRUE(DeletePath(TempPath(name + ".moved"), false));
    EXPECT_FALSE(Present(TempPath(name)));
    EXPECT_FALSE(Present(TempPath(name + ".moved")));
  }
  EXPECT_TRUE(Errors().empty());
}

// --- Working directory -----------------------------------------------------------------------

TEST_F(CFileSystemTest, ChangeDirectoryAnswersThePreviousDirectory) {
  MakeDirectories(TempPath("sub"));
  const std::string start = Eval("pwd");

  StartCommandTrace();
  // The empty path changes to "." and so answers the current directory.
  EXPECT_EQ(CFilePath().ChangeDirectory(), start);
  EXPECT_EQ(CommandsNamed("cd"), (std::vector<TWords>{{"cd", "."}}));
  EXPECT_EQ(Eval("pwd"), start);

  EXPECT_EQ(CFilePath(TempPath("sub")).ChangeDirectory(), start);
  EXPECT_EQ(Eval("pwd"), TempPath("sub"));
  EXPECT_TRUE(Errors().empty());
}

TEST_F(CFileSystemTest, ChangeDirectoryRefusesWhatIsNotADirectory) {
  WriteFile(TempPath("plain"), "x");
  const std::string start = Eval("pwd");
  for (const std::string& path : {TempPath("plain"), TempPath("missing")}) {
    SCOPED_TRACE(path);
    ClearMessages();
    m_Commands.clear();
    StartCommandTrace();
    EXPECT_EQ(CFilePath(path).ChangeDirectory(), "");
    StopCommandTrace();
    EXPECT_EQ(Errors(), std::vector<std::string>{"Attempting to cd to a non-directory"});
    EXPECT_TRUE(CommandsNamed("pwd").empty());
    EXPECT_TRUE(CommandsNamed("cd").empty());
    EXPECT_EQ(Eval("pwd"), start);
  }
}

TEST_F(CFileSystemTest, ChangeDirectoryReportsTheEnginesMessageWhenCdFails) {
  MakeDirectories(TempPath("sub"));
  const std::string start = Eval("pwd");
  Eval("rename cd ::realCd; proc cd {directory} { error \"cd refused: $directory\" }");

  EXPECT_EQ(CFilePath(TempPath("sub")).ChangeDirectory(), "");
  EXPECT_EQ(Errors(), std::vector<std::string>{"cd refused: " + Native("sub")});
  EXPECT_EQ(Eval("pwd"), start);
}

// --- Writing ---------------------------------------------------------------------------------

TEST_F(CFileSystemTest, WriteTextTruncatesAndEmptyContentsTouchNothing) {
  WriteFile(TempPath("existing"), "old contents, longer than the new");
  CFilePath(TempPath("existing")).WriteText("new contents");
  EXPECT_EQ(ReadFile(TempPath("existing")), "new contents");

  CFilePath(TempPath("existing")).WriteText("");
  CFilePath(TempPath("absent")).WriteText("");
  EXPECT_EQ(ReadFile(TempPath("existing")), "new contents");
  EXPECT_FALSE(Present(TempPath("absent")));
  EXPECT_TRUE(Errors().empty());
}

TEST_F(CFileSystemTest, WriteTextIntoAMissingDirectoryReportsOnce) {
  const CFilePath path(TempPath("missing/dir/out.txt"));
  path.WriteText("contents");
  EXPECT_EQ(Errors(),
            std::vector<std::string>{"ERROR: Unable to write to file \"" + path + "\".\n"});
  EXPECT_FALSE(Present(TempPath("missing")));
}

TEST_F(CFileSystemTest, WriteTextReportsAWriteThatFails) {
  // Opening succeeds and every write fails with "no space left": the write itself must be
  // checked, not only the opening.
  if (!Present("/dev/full")) {
    GTEST_SKIP() << "needs /dev/full";
  }
  const CFilePath path("/dev/full");
  // Larger than any stream buffer, so the bytes go to the device during the write.
  path.WriteText(std::string(1 << 20, 'x'));
  EXPECT_EQ(Errors(),
            std::vector<std::string>{"ERROR: Unable to write to file \"" + path + "\".\n"});
}

// --- Names the system encoding cannot carry ------------------------------------------------

TEST_F(CFileSystemTest, ANameTheEncodingCannotCarryIsRefusedNeverChanged) {
  if (!OnPosix()) {
    GTEST_SKIP() << "Windows names are in the ANSI code page, where every byte is a character";
  }
  // Under UTF-8, 0xFF and 0xFE are no character: the engine would read them as U+00FF and
  // U+00FE and name bad\xC3\xBF\xC3\xBE.txt instead.
  const std::string saved = Eval("encoding system");
  Eval("encoding system utf-8");
  const std::string bad = TempPath("bad\xFF\xFE.txt");
  const std::string other = TempPath("bad\xC3\xBF\xC3\xBE.txt");
  WriteFile(other, "another file");
  ClearMessages();

  CFilePath(bad).WriteText("text");
  EXPECT_EQ(CFilePath(bad).GetSize(), -1);
  EXPECT_FALSE(DeletePath(bad, true));
  EXPECT_FALSE(CFilePath(bad).Exists());

  EXPECT_EQ(ReadFile(other), "another file");
  EXPECT_FALSE(Present(bad));
  // Each refusal that is reported says why.
  ASSERT_FALSE(Errors().empty());
  EXPECT_NE(Errors()[0].find("cannot be carried unchanged in the system encoding"),
            std::string::npos)
      << Errors()[0];
  // A name it can carry still works.
  CFilePath(TempPath("good\xC3\xA9.txt")).WriteText("fine");
  EXPECT_EQ(ReadFile(TempPath("good\xC3\xA9.txt")), "fine");
  Eval("encoding system " + saved);
}

TEST_F(CFileSystemTest, AChangeGivenANameTheEncodingCannotCarryIsRefusedAndReportedOnce) {
  if (!OnPosix()) {
    GTEST_SKIP() << "Windows names are in the ANSI code page, where every byte is a character";
  }
  const std::string saved = Eval("encoding system");
  Eval("encoding system utf-8");
  // The names as the caller holds them, bytes unchanged (assign() skips the normalization that
  // would refuse them first).
  CFilePath bad;
  bad.assign(TempPath("bad\xFF\xFE"));
  CFilePath good(TempPath("good"));
  CFilePath directory(TempPath("dir"));
  // What the engine would have reached instead.
  const std::string other = TempPath("bad\xC3\xBF\xC3\xBE");
  const struct {
    const char* m_Name;
    std::function<bool()> m_Change;
  } changes[] = {
      {"DeletePath", [&] { return DeletePath(bad, true); }},
      {"Delete", [&] { return bad.Delete(false); }},
      {"MakeDirectory", [&] { return bad.MakeDirectory(); }},
      {"RenameTo from", [&] { return bad.RenameTo(good); }},
      {"RenameTo onto", [&] { return good.RenameTo(bad); }},
      {"CopyIntoDirectory", [&] { return bad.CopyIntoDirectory(directory); }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.m_Name);
    WriteFile(other, "another file");
    WriteFile(good, "good");
    MakeDirectories(directory);
    ClearMessages();

    EXPECT_FALSE(change.m_Change());
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("cannot be carried unchanged in the system encoding"),
              std::string::npos)
        << Errors()[0];
    EXPECT_EQ(ReadFile(other), "another file");
    EXPECT_EQ(ReadFile(good), "good");
    EXPECT_TRUE(fs::is_empty(std::string(directory)));
  }
  // Refused as well where its bytes name the directory that holds the working directory,
  // which no delete removes either.
  fs::create_directory(std::string(bad));
  const fs::path start = fs::current_path();
  fs::current_path(std::string(bad));
  ClearMessages();
  EXPECT_FALSE(DeletePath(bad, true));
  fs::current_path(start);
  EXPECT_EQ(Errors().size(), 1u);
  EXPECT_TRUE(fs::is_directory(std::string(bad)));
  // A change that fails for any other reason still says nothing of its own.
  ClearMessages();
  EXPECT_FALSE(CFilePath(TempPath("missing")).RenameTo(good));
  EXPECT_TRUE(Errors().empty());
  Eval("encoding system " + saved);
}

// --- Access ----------------------------------------------------------------------------------

TEST_F(CFileSystemTest, GrantEveryoneFullAccessOnAMissingPathFails) {
  EXPECT_FALSE(GrantEveryoneFullAccess(TempPath("missing").c_str()));
  EXPECT_TRUE(Errors().empty());
}

TEST_F(CFileSystemTest, GrantEveryoneFullAccessOpensAFileToEveryone) {
  if (!OnPosix()) {
    GTEST_SKIP() << "checks POSIX mode bits";
  }
  WriteFile(TempPath("file"), "x");
  fs::permissions(TempPath("file"), fs::perms::owner_read | fs::perms::owner_write);

  EXPECT_TRUE(GrantEveryoneFullAccess(TempPath("file").c_str()));
  EXPECT_EQ(fs::status(TempPath("file")).permissions(), fs::perms::all);
}

}  // namespace
