// The Logging app's classes through their C++ interface: moving a log, the MoveLogs handler,
// temporary names and their clean-up.

#include <tcl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "LoggingApp.h"
#include "PluginTest.h"

namespace fs = std::filesystem;

namespace {

// The native form the host gives for `path`.
std::string Native(const std::string& path) {
  // The copy gives the call a string of its own to work on, so the caller's const path stays as it
  // was.
  std::string text = path;
  return GetNativePath(text);
}

// Every entry under `directory` with the content of each regular file, to see that nothing there
// changed: "name=content" or "name/" for a directory, "name->target" for a link.
std::vector<std::string> Snapshot(const std::string& directory) {
  std::vector<std::string> entries;
  // By default the iterator lists a link to a directory without going into it. What lies behind
  // such a link is therefore not in the snapshot and needs one of its own.
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    const std::string name = fs::relative(entry.path(), directory).generic_string();
    // Links are asked about first, because is_directory and is_regular_file follow them. Tested
    // later, a link to a file would be recorded like the file itself, and a move that swapped one
    // for the other would go unnoticed.
    if (entry.is_symlink()) {
      entries.push_back(name + "->" + fs::read_symlink(entry.path()).generic_string());
    } else if (entry.is_directory()) {
      entries.push_back(name + "/");
    } else if (entry.is_regular_file()) {
      entries.push_back(name + "=" + ReadFile(entry.path().string()));
    } else {
      // A pipe ends up here and is recorded by name alone: opening one for reading can block until
      // somebody writes to it.
      entries.push_back(name + "?");
    }
  }
  // Directory iteration has no fixed order, so two snapshots can be compared as vectors only once
  // sorted.
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace

class CLogFileTest : public CPluginTest {
 protected:
  void SetUp() override {
    CPluginTest::SetUp();
    fs::create_directory(TempPath("a"));
    fs::create_directory(TempPath("b"));
  }

  void TearDown() override {
    // Iterating over the addresses of the globals lets the loop clear the pointers themselves, so
    // no later test sees a deleted log. Deleting closes the file, and does nothing for a pointer
    // that is null.
    for (CLogFile** log : {&g_pMainLog, &g_pDebugLog}) {
      delete *log;
      *log = nullptr;
    }
    CPluginTest::TearDown();
  }

  // A log open under a fresh temporary name, as the app starts one.
  std::unique_ptr<CLogFile> StartLog(bool bDebug) {
    auto log = std::make_unique<CLogFile>(bDebug);
    // open leaves this mark alone, so it is set by hand. With it Move renames the file to the
    // final name; without it the file would be copied under the name it has now.
    log->m_bTemporary = true;
    // Opening without app creates the file exclusively and refuses a taken name, hence the
    // counter: zorvkit1.log, zorvkit2.log and so on. Debug logs share the stem here, since only
    // bDebug chooses the final name.
    log->open(TempPath("tmp/zorvkit" + std::to_string(++m_Logs) + ".log"));
    EXPECT_TRUE(log->is_open());
    return log;
  }
  int m_Logs = 0;

  // The ways to spell `directory` otherwise: "/.", "/../NAME", and a link to it, or on Windows
  // another letter case and the short name. `tag` tells the link's name apart.
  std::vector<std::string> OtherSpellings(const std::string& directory, const std::string& tag) {
    std::vector<std::string> spellings = {
        directory + "/.", directory + "/../" + fs::path(directory).filename().string()};
    if (IsWindows()) {
      std::string upper = directory;
      for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      spellings.push_back(upper);
      spellings.push_back(Eval("file attributes {" + directory + "} -shortname"));
    } else {
      const std::string link = fs::path(directory).parent_path().string() + "/link-" + tag;
      fs::create_directory_symlink(directory, link);
      spellings.push_back(link);
    }
    return spellings;
  }

  static void Write(CLogFile& log, const std::string& text) {
    log << text;
    // Short text stays in the 512-byte stream buffer until a flush drains it into Append. Without
    // this, a ReadFile right after the write would miss it.
    log.flush();
  }
};

TEST_F(CLogFileTest, FirstMoveRenamesToFinalNameReplacingExistingFile) {
  for (bool bDebug : {false, true}) {
    SCOPED_TRACE(bDebug ? "debug log" : "main log");
    auto log = StartLog(bDebug);
    const std::string temporary = log->GetPath();
    const std::string finalName = bDebug ? "zorvdbg.log" : "zorv.log";
    // A stale file: no log holds it open, so the first move may replace it.
    WriteFile(TempPath("a/" + finalName), "old content");
    Write(*log, "abc");

    EXPECT_TRUE(log->MoveTo(CFilePath(TempPath("a"))));
    EXPECT_FALSE(log->m_bTemporary);
    EXPECT_EQ(log->GetPath(), Native(TempPath("a/" + finalName)));
    EXPECT_FALSE(fs::exists(temporary));
    Write(*log, "def");
    // "abc" came along with the renamed file and "def" was added after the move; nothing of "old
    // content" is left.
    EXPECT_EQ(ReadFile(TempPath("a/" + finalName)), "abcdef");
  }
}

TEST_F(CLogFileTest, LaterMoveCopiesAndKeepsEarlierCopy) {
  auto log = StartLog(false);
  Write(*log, "one");
  ASSERT_TRUE(log->MoveTo(CFilePath(TempPath("a"))));
  Write(*log, "two");
  WriteFile(TempPath("b/zorv.log"), "replaced");
  ASSERT_TRUE(log->MoveTo(CFilePath(TempPath("b"))));
  Write(*log, "three");

  EXPECT_EQ(log->GetPath(), Native(TempPath("b/zorv.log")));
  // The second move copied "onetwo" into b/ and the log went on there, so "three" is missing from
  // this earlier copy.
  EXPECT_EQ(ReadFile(TempPath("a/zorv.log")), "onetwo");
  EXPECT_EQ(ReadFile(TempPath("b/zorv.log")), "onetwothree");
}

TEST_F(CLogFileTest, MoveIntoOwnDirectoryLeavesStreamOpen) {
  auto log = StartLog(false);
  *log << "buffered";  // not flushed: a close and reopen would write it out
  // Move compares directories, not file names: the target would be tmp/zorv.log, but its directory
  // is the log's own, so the move answers true before it drains the buffer. That is why the file
  // is still empty below.
  EXPECT_TRUE(log->MoveTo(CFilePath(TempPath("tmp"))));
  EXPECT_TRUE(log->m_bTemporary);
  EXPECT_EQ(ReadFile(log->GetPath()), "");
  log->flush();
  EXPECT_EQ(ReadFile(log->GetPath()), "buffered");
}

TEST_F(CLogFileTest, FailedMoveKeepsLogRecordingWhereItWas) {
  WriteFile(TempPath("plain"), "x");
  const struct {
    const char* name;
    std::string directory;
    bool firstMove;
  } cases[] = {
      {"first move, missing directory", TempPath("missing"), true},
      {"first move, directory under a regular file", TempPath("plain/sub"), true},
      {"later move, missing directory", TempPath("missing"), false},
      {"later move, directory under a regular file", TempPath("plain/sub"), false},
      {"first move, no directory name", "", true},
      {"later move, no directory name", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto log = StartLog(false);
    if (!c.firstMove) {
      // Clears away the file an earlier later-move case left in a/. When there is none, remove
      // just answers false.
      fs::remove(TempPath("a/zorv.log"));
      ASSERT_TRUE(log->MoveTo(CFilePath(TempPath("a"))));
    }
    const std::string before = log->GetPath();
    const bool wasTemporary = log->m_bTemporary;
    Write(*log, "kept");

    // The empty directory is refused by Move's first test, before any target name is built from
    // it.
    EXPECT_FALSE(log->MoveTo(CFilePath(c.directory)));
    EXPECT_EQ(log->GetPath(), before);
    EXPECT_EQ(log->m_bTemporary, wasTemporary);
    Write(*log, "+more");
    // Both writes in one file show that the log neither lost its file nor started another one when
    // the move failed.
    EXPECT_EQ(ReadFile(before), "kept+more");
  }
}

TEST_F(CLogFileTest, StreamWritesAgainAfterEarlierFailure) {
  auto log = StartLog(false);
  // A stream with badbit set ignores insertions. Only the clear() at the end of a successful Move
  // lets the text below reach the file.
  log->setstate(std::ios::badbit);  // as after a failed write
  ASSERT_TRUE(log->MoveTo(CFilePath(TempPath("a"))));
  Write(*log, "written");
  EXPECT_EQ(ReadFile(TempPath("a/zorv.log")), "written");
}

// Runs the handler on the global logs with the words a script would give, and keeps its answer in
// m_Result. A test that needs a log releases it into g_pMainLog or g_pDebugLog, which passes
// ownership to TearDown.
class CMoveLogsTest : public CLogFileTest {
 protected:
  TAppStatus MoveLogs(std::initializer_list<const char*> words) {
    CCmdArguments arguments;
    for (const char* word : words) {
      arguments.AddBlankSwitchArg(word);
    }
    // Emptied before each call, so that text found afterwards comes from this call and not from an
    // earlier one.
    m_Result = "";
    return m_CallBack.OnMoveLogs(&arguments, &m_Result);
  }

  CLoggingCallBack m_CallBack;
  CTclResultObj m_Result;
};

TEST_F(CMoveLogsTest, WrongNumberOfDirectoriesChangesNothing) {
  g_pMainLog = StartLog(false).release();
  const std::string before = g_pMainLog->GetPath();
  const std::string a = TempPath("a"), b = TempPath("b");
  EXPECT_EQ(MoveLogs({}), eAppFailure);
  EXPECT_EQ(MoveLogs({a.c_str(), b.c_str()}), eAppFailure);
  EXPECT_EQ(g_pMainLog->GetPath(), before);
  EXPECT_TRUE(g_pMainLog->m_bTemporary);
  // A wrong count is answered through the status alone; a move that fails is also sent as an error
  // message, as the tests below check.
  EXPECT_TRUE(Errors().empty());
}

TEST_F(CMoveLogsTest, MovesBothLogsAndRenamesALogStartedLater) {
  g_pMainLog = StartLog(false).release();
  // There is no debug log yet, and the handler must succeed with the main log alone. The string
  // from TempPath lives until the whole expression ends, so its c_str() stays valid during the
  // call.
  ASSERT_EQ(MoveLogs({TempPath("a").c_str()}), eAppSuccess);
  g_pDebugLog = StartLog(true).release();
  const std::string debugTemporary = g_pDebugLog->GetPath();
  Write(*g_pMainLog, "main");

  // The main log already lies in a/ and stays put; the debug log gets its final name there.
  ASSERT_EQ(MoveLogs({TempPath("a").c_str()}), eAppSuccess);
  EXPECT_EQ(g_pDebugLog->GetPath(), Native(TempPath("a/zorvdbg.log")));
  EXPECT_FALSE(fs::exists(debugTemporary));
  EXPECT_EQ(ReadFile(TempPath("a/zorv.log")), "main");
}

TEST_F(CMoveLogsTest, FailedMoveAnswersFailureNamingDirectory) {
  g_pMainLog = StartLog(false).release();
  g_pDebugLog = StartLog(true).release();
  const std::string mainBefore = g_pMainLog->GetPath();
  const std::string missing = TempPath("missing");

  EXPECT_EQ(MoveLogs({missing.c_str()}), eAppFailure);
  const std::string text = m_Result.GetStringValue();
  EXPECT_NE(text.find(missing), std::string::npos) << text;
  // Two logs failed to move, yet one message covers both: the result text with ".\n" added.
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], text + ".\n");
  EXPECT_EQ(g_pMainLog->GetPath(), mainBefore);
  EXPECT_TRUE(g_pDebugLog->m_bTemporary);
}

TEST_F(CMoveLogsTest, DirectoryWithoutAUsableNameIsAFailedMoveThatTouchesNothing) {
  const struct {
    const char* word;
    const char* reason;
  } cases[] = {{"", "the directory has no name"},
               {"~nosuchuser/logs", "the name is no usable path"}};
  for (const auto& [word, reason] : cases) {
    SCOPED_TRACE(std::string("\"") + word + "\"");
    // Frees the log of the previous pass before its pointer is overwritten; TearDown would find
    // only the last one.
    delete g_pMainLog;
    g_pMainLog = StartLog(false).release();
    const std::string before = g_pMainLog->GetPath();
    // Otherwise an error left from the previous pass could satisfy the checks on Errors() below.
    ClearMessages();

    EXPECT_EQ(MoveLogs({word}), eAppFailure);
    EXPECT_EQ(g_pMainLog->GetPath(), before);
    EXPECT_TRUE(g_pMainLog->m_bTemporary);
    // An empty directory joined carelessly with the final name would give plain "zorv.log", a file
    // in the working directory.
    EXPECT_FALSE(fs::exists(TempPath("zorv.log"))) << "moved into the working directory";
    Write(*g_pMainLog, "on");
    EXPECT_EQ(ReadFile(before), "on");
    const std::string text = m_Result.GetStringValue();
    EXPECT_NE(text.find("the main log stays at \"" + before + "\" (" + reason + ")"),
              std::string::npos)
        << text;
    // Fatal on purpose: back() on an empty container is undefined behaviour.
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors().back(), text + ".\n");
  }
}

TEST_F(CMoveLogsTest, ReportSaysWhichLogMovedAndWhichStayedAndWhy) {
  g_pMainLog = StartLog(false).release();
  g_pDebugLog = StartLog(true).release();
  const std::string debugBefore = g_pDebugLog->GetPath();
  // Blocks the debug log's final name only, so a single call has one log that moves and one that
  // stays.
  fs::create_directory(TempPath("a/zorvdbg.log"));

  EXPECT_EQ(MoveLogs({TempPath("a").c_str()}), eAppFailure);
  // The main log moved, the debug log stayed: each goes on where the report says.
  const std::string text = m_Result.GetStringValue();
  EXPECT_EQ(text, "Unable to move the log files to \"" + TempPath("a") +
                      "\": the main log is at \"" + g_pMainLog->GetPath() +
                      "\"; the debug log stays at \"" + debugBefore +
                      "\" (a directory is in the way)");
  EXPECT_EQ(g_pMainLog->GetPath(), Native(TempPath("a/zorv.log")));
  EXPECT_EQ(g_pDebugLog->GetPath(), debugBefore);
  EXPECT_TRUE(fs::is_empty(TempPath("a/zorvdbg.log")));
  // The system's reason, once: a directory that is missing.
  EXPECT_EQ(MoveLogs({TempPath("missing").c_str()}), eAppFailure);
  const std::string missing = m_Result.GetStringValue();
  EXPECT_NE(missing.find("the main log stays at"), std::string::npos) << missing;
  EXPECT_NE(missing.find("the debug log stays at"), std::string::npos) << missing;
  // An empty pair of parentheses would mean that a log stayed without the report giving a reason.
  EXPECT_EQ(missing.find("()"), std::string::npos) << "a reason is given: " << missing;
}

TEST_F(CLogFileTest, CallBackRemovesTemporaryFilesOnDestruction) {
  auto callBack = std::make_unique<CLoggingCallBack>();
  const std::string kept = callBack->MakeTempLogName("zorvkit", "log");
  const std::string moved = callBack->MakeTempLogName("zorvkitdbg", "log");
  ASSERT_NE(kept, moved);
  ASSERT_TRUE(fs::exists(kept));
  // Takes the file away from its temporary name, as a first move does. The callback's clean-up
  // must then leave it alone at its new place.
  fs::rename(moved, TempPath("a/zorvdbg.log"));

  callBack.reset();
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(TempPath("a/zorvdbg.log")));
}

TEST_F(CLogFileTest, FallbackSeriesIsOneWhateverThePrefix) {
  if (IsWindows()) {
    GTEST_SKIP() << "the Windows runtime falls back to a directory of its own";
  }
  WriteFile(TempPath("plain"), "x");
  SetTempDirectory(TempPath("plain/tmp"));
  CLoggingCallBack callBack;
  EXPECT_EQ(callBack.MakeTempLogName("zorvkit", "log"), "./zorvkit0.log");
  EXPECT_EQ(callBack.MakeTempLogName("zorvkitdbg", "log"), "./zorvkit1.log");
  EXPECT_EQ(callBack.MakeTempLogName("zorvkit", "log"), "./zorvkit2.log");
  EXPECT_FALSE(fs::exists(TempPath("zorvkitdbg0.log")));
  EXPECT_EQ(callBack.GetTempLogNames(),
            (std::list<std::string>{"./zorvkit0.log", "./zorvkit1.log", "./zorvkit2.log"}));
}

// ---- Nothing that is not the log's own is touched --------------------------------------------

TEST_F(CLogFileTest, MoveFailsBeforeTouchingWhatIsNoStaleFileAtTheFinalName) {
  // What stands at the final name in a/, made afresh for each case; a/ is compared before and
  // after the move.
  struct CCase {
    const char* name;
    const char* reason;  // what the move's problem names
    bool posixOnly;
    void (*make)(const std::string& at, const std::string& elsewhere);
  };
  const CCase cases[] = {
      {"a directory", "a directory is in the way", false,
       [](const std::string& at, const std::string&) {
         fs::create_directory(at);
         WriteFile(at + "/mine.txt", "the user's");
       }},
      {"a link to a directory", "a link to a directory", true,
       [](const std::string& at, const std::string& elsewhere) {
         fs::create_directory_symlink(elsewhere, at);
       }},
      {"a pipe", "a pipe", true,
       [](const std::string& at, const std::string&) {
         // A fatal assertion needs a function that returns void, and it leaves only this lambda:
         // after a failure here the case still goes on to the move.
         ASSERT_EQ(std::system(("mkfifo '" + at + "'").c_str()), 0);
       }},
  };
  fs::create_directory(TempPath("user"));
  WriteFile(TempPath("user/theirs.txt"), "kept");
  for (const CCase& c : cases) {
    if (c.posixOnly && IsWindows()) {
      continue;
    }
    for (bool bDebug : {false, true}) {
      for (bool bFirstMove : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + (bDebug ? ", debug log" : ", main log") +
                     (bFirstMove ? ", first move" : ", later move"));
        fs::remove_all(TempPath("a"));
        fs::remove_all(TempPath("b"));
        fs::create_directory(TempPath("a"));
        fs::create_directory(TempPath("b"));
        auto log = StartLog(bDebug);
        Write(*log, "text;");
        // For a later move the log first goes to b/, so that a/ holds nothing but the obstacle
        // when the move under test starts.
        if (!bFirstMove) {
          ASSERT_TRUE(log->MoveTo(CFilePath(TempPath("b"))));
        }
        // Made only now, because the move to b/ comes first. A later move keeps the file's name,
        // which by then is the final one, so the same name is blocked in both cases.
        c.make(TempPath("a/") + log->GetFinalName(), TempPath("user"));
        const std::vector<std::string> before = Snapshot(TempPath("a"));
        const std::vector<std::string> user = Snapshot(TempPath("user"));
        const std::string path = log->GetPath();

        EXPECT_FALSE(log->MoveTo(CFilePath(TempPath("a"))));
        EXPECT_NE(log->GetMoveProblem().find(c.reason), std::string::npos) << log->GetMoveProblem();
        EXPECT_EQ(Snapshot(TempPath("a")), before);
        EXPECT_EQ(Snapshot(TempPath("user")), user);
        EXPECT_EQ(log->GetPath(), path);
        EXPECT_EQ(log->m_bTemporary, bFirstMove);
        Write(*log, "more;");
        EXPECT_EQ(ReadFile(path), "text;more;");
      }
    }
  }
}

TEST_F(CLogFileTest, MoveReplacesALinkAtTheFinalNameNeverWhatItLeadsTo) {
  if (IsWindows()) {
    GTEST_SKIP() << "links need rights a Windows user seldom has";
  }
  WriteFile(TempPath("victim"), "victim's own");
  for (bool bFirstMove : {true, false}) {
    for (bool bDangling : {false, true}) {
      SCOPED_TRACE(std::string(bFirstMove ? "first move" : "later move") +
                   (bDangling ? ", dangling link" : ", link to a file"));
      fs::remove_all(TempPath("a"));
      fs::remove_all(TempPath("b"));
      fs::create_directory(TempPath("a"));
      fs::create_directory(TempPath("b"));
      // If a pass wrongly wrote through the dangling link, it would have created this file, and
      // the link of the next pass would no longer dangle.
      fs::remove(TempPath("nowhere"));
      auto log = StartLog(false);
      Write(*log, "log;");
      if (!bFirstMove) {
        ASSERT_TRUE(log->MoveTo(CFilePath(TempPath("b"))));
      }
      fs::create_symlink(TempPath(bDangling ? "nowhere" : "victim"), TempPath("a/zorv.log"));

      ASSERT_TRUE(log->MoveTo(CFilePath(TempPath("a")))) << log->GetMoveProblem();
      Write(*log, "after;");
      EXPECT_FALSE(fs::is_symlink(TempPath("a/zorv.log")));
      EXPECT_EQ(ReadFile(TempPath("a/zorv.log")), "log;after;");
      EXPECT_EQ(ReadFile(TempPath("victim")), "victim's own");
      // Opening a dangling link for writing can create the file it names, so its absence shows
      // that the link itself was replaced.
      EXPECT_FALSE(fs::exists(TempPath("nowhere")));
    }
  }
}

TEST_F(CLogFileTest, CallBackRemovesOnlyTheFilesItMade) {
  if (IsWindows()) {
    GTEST_SKIP() << "Windows deletes no file that is open";
  }
  auto callBack = std::make_unique<CLoggingCallBack>();
  const std::string folder = callBack->MakeTempLogName("zorvkit", "log");
  const std::string replaced = callBack->MakeTempLogName("zorvkit", "log");
  const std::string kept = callBack->MakeTempLogName("zorvkit", "log");
  // A folder of the user's, and another file, now stand at two of the names.
  fs::remove(folder);
  fs::create_directory(folder);
  WriteFile(folder + "/mine.txt", "the user's");
  fs::remove(replaced);
  // The name is one the callback handed out, but the file is not the one it made. Removal by name
  // alone would delete it.
  WriteFile(replaced, "another file");

  callBack.reset();
  EXPECT_EQ(ReadFile(folder + "/mine.txt"), "the user's");
  EXPECT_EQ(ReadFile(replaced), "another file");
  EXPECT_FALSE(fs::exists(kept));
}

// ---- A live log of another host is never replaced --------------------------------------------

TEST_F(CLogFileTest, MoveNeverReplacesTheLiveLogOfAnotherHost) {
  // Two main logs, as two hosts have them, moved into one directory in turn.
  auto first = StartLog(false);
  auto second = StartLog(false);
  Write(*first, "first;");
  Write(*second, "second;");
  for (bool bFirstMove : {true, false}) {
    SCOPED_TRACE(bFirstMove ? "first move" : "later move");
    if (!bFirstMove) {
      ASSERT_TRUE(second->MoveTo(CFilePath(TempPath("b"))));
    }
    fs::remove_all(TempPath("a"));
    fs::create_directory(TempPath("a"));
    ASSERT_TRUE(first->MoveTo(CFilePath(TempPath("a"))));
    const std::string where = second->GetPath();

    EXPECT_FALSE(second->MoveTo(CFilePath(TempPath("a"))));
    EXPECT_NE(second->GetMoveProblem().find("live log"), std::string::npos)
        << second->GetMoveProblem();
    EXPECT_EQ(second->GetPath(), where);
    Write(*first, "on;");
    EXPECT_EQ(ReadFile(TempPath("a/zorv.log")), "first;on;");
    // Once the first log is closed, its file is a stale one and may be replaced.
    first->close();
    EXPECT_TRUE(second->MoveTo(CFilePath(TempPath("a")))) << second->GetMoveProblem();
    EXPECT_EQ(ReadFile(TempPath("a/zorv.log")), "second;");
    first = StartLog(false);
    Write(*first, "first;");
  }
}

// ---- Opening, the stream, the module's exit --------------------------------------------------

TEST_F(CLogFileTest, LogOpenedForAppendingKeepsTheTextAndHoldsItsFileAsLive) {
  WriteFile(TempPath("a/zorv.log"), "earlier;");
  CLogFile appended(false);
  appended.open(TempPath("a/zorv.log"), std::ios::app);
  ASSERT_TRUE(appended.is_open());
  Write(appended, "more;");
  EXPECT_EQ(ReadFile(TempPath("a/zorv.log")), "earlier;more;");
  // Another log's move to that name: the file is a live log like any other.
  auto other = StartLog(false);
  Write(*other, "other;");
  EXPECT_FALSE(other->MoveTo(CFilePath(TempPath("a"))));
  EXPECT_EQ(ReadFile(TempPath("a/zorv.log")), "earlier;more;");
  // A missing file is made; a pipe or a directory is no log's file.
  CLogFile made(false);
  // open first tries for an existing file and creates one only when nothing at all stands at the
  // name. The directory below does exist, so it is neither opened nor replaced, and failbit is
  // set.
  made.open(TempPath("a/new.log"), std::ios::app);
  EXPECT_TRUE(made.is_open());
  CLogFile folder(false);
  folder.open(TempPath("b"), std::ios::app);
  EXPECT_FALSE(folder.is_open());
  EXPECT_TRUE(folder.fail());
}

TEST_F(CLogFileTest, LogOpenedForAppendingThenDeletedBeforeAnyCheckGivesBackOnlyItsOwnText) {
  if (IsWindows()) {
    GTEST_SKIP() << "Windows deletes no file that is open";
  }
  // What the file held when it was opened was not written by this log: after a deletion only
  // what the log wrote since comes back.
  WriteFile(TempPath("a/zorv.log"), "earlier;");
  CLogFile appended(false);
  appended.m_VerifyInterval = std::chrono::hours(1);
  appended.open(TempPath("a/zorv.log"), std::ios::app);
  ASSERT_TRUE(appended.is_open());
  Write(appended, "more;");
  fs::remove(TempPath("a/zorv.log"));
  appended.CheckFile();
  EXPECT_EQ(ReadFile(TempPath("a/zorv.log")), "more;");
}

TEST_F(CLogFileTest, OpenTakesARelativeNameWhereTheProcessStandsThenKeepsIt) {
  for (const auto mode : {std::ios::out, std::ios::app}) {
    SCOPED_TRACE(mode == std::ios::app ? "appending" : "creating");
    const std::string name = mode == std::ios::app ? "app.log" : "out.log";
    // The braces keep Tcl from substituting anything inside the path.
    Eval("cd {" + TempPath("a") + "}");
    CLogFile log(false);
    log.open("./" + name, mode);
    ASSERT_TRUE(log.is_open());
    Eval("cd {" + TempPath("b") + "}");
    Write(log, "written;");
    EXPECT_EQ(log.GetPath(), Native(TempPath("a/" + name)));
    EXPECT_EQ(ReadFile(TempPath("a/" + name)), "written;");
    EXPECT_FALSE(fs::exists(TempPath("b/" + name)));
  }
  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow.
  Eval("cd {" + TempDir() + "}");
}

TEST_F(CLogFileTest, CharactersPutOneByOneReachTheFileInOrder) {
  // More than the stream buffer holds, so it is handed on while full, as well as at the flush.
  auto log = StartLog(false);
  std::string expected;
  // The buffer holds 512 characters, so 2000 of them overflow it three times, at the 513th, 1025th
  // and 1537th, and the flush hands on the last 464. As 512 is no multiple of 26, a lost or
  // doubled block would shift the letters.
  for (int i = 0; i < 2000; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    log->put(c);
    expected += c;
  }
  log->flush();
  EXPECT_EQ(ReadFile(log->GetPath()), expected);
}

TEST_F(CLogFileTest, ExitAppAnswersSuccessAndLeavesTheLogsWriting) {
  g_pMainLog = StartLog(false).release();
  EXPECT_EQ(ExitApp(), eAppSuccess);
  ASSERT_NE(g_pMainLog, nullptr);
  Write(*g_pMainLog, "after exit;");
  EXPECT_EQ(ReadFile(g_pMainLog->GetPath()), "after exit;");
}

// ---- A move into the log's own place -----------------------------------------------------------

TEST_F(CLogFileTest, LaterMoveIntoItsOwnDirectorySpelledOtherwiseDoesNothing) {
  auto log = StartLog(false);
  ASSERT_TRUE(log->MoveTo(CFilePath(TempPath("a"))));
  Write(*log, "text;");
  const std::string path = log->GetPath();
  const std::string directory = fs::path(path).parent_path().string();
  const std::vector<std::string> before = Snapshot(directory);
  for (const std::string& spelling : OtherSpellings(directory, "later")) {
    SCOPED_TRACE(spelling);
    EXPECT_TRUE(log->MoveTo(CFilePath(spelling))) << log->GetMoveProblem();
    EXPECT_EQ(log->GetPath(), path);
    EXPECT_FALSE(log->m_bTemporary);
    EXPECT_EQ(Snapshot(directory), before);
  }
  Write(*log, "more;");
  EXPECT_EQ(ReadFile(path), "text;more;");
}

TEST_F(CLogFileTest, FirstMoveIntoItsTemporaryDirectoryGivesTheFinalNameUnlessSpelledExactly) {
  // The very text of the directory: nothing happens, the log stays temporary.
  std::string directory;
  {
    auto log = StartLog(false);
    const std::string path = log->GetPath();
    directory = fs::path(path).parent_path().string();
    EXPECT_TRUE(log->MoveTo(CFilePath(directory)));
    EXPECT_EQ(log->GetPath(), path);
    EXPECT_TRUE(log->m_bTemporary);
    EXPECT_FALSE(fs::exists(directory + "/zorv.log"));
    // Only while the file is there: a text that matches a name the file has left is no reason
    // to do nothing. The move looks, and the file is made again at its name with its text.
    // (Windows deletes no file that is open.)
    if (!IsWindows()) {
      Write(*log, "text;");
      fs::remove(path);
      EXPECT_TRUE(log->MoveTo(CFilePath(directory)));
      EXPECT_EQ(log->GetPath(), path);
      EXPECT_EQ(ReadFile(path).rfind("text;", 0), 0u);
    }
  }
  // Any other spelling of it is another text: the file takes its final name there.
  for (const std::string& spelling : OtherSpellings(directory, "first")) {
    SCOPED_TRACE(spelling);
    auto log = StartLog(false);
    Write(*log, "text;");
    const std::string temporary = log->GetPath();
    ASSERT_TRUE(log->MoveTo(CFilePath(spelling))) << log->GetMoveProblem();
    EXPECT_FALSE(log->m_bTemporary);
    EXPECT_EQ(fs::path(log->GetPath()).filename().string(), "zorv.log");
    EXPECT_FALSE(fs::exists(temporary));
    Write(*log, "more;");
    EXPECT_EQ(ReadFile(directory + "/zorv.log"), "text;more;");
    log.reset();
    fs::remove(directory + "/zorv.log");
  }
}

// ---- When the file is checked ----------------------------------------------------------------

TEST_F(CLogFileTest, CheckIsDueAfterTheIntervalAndWhenTheClockStepsBack) {
  using namespace std::chrono_literals;
  CLogHandle file;
  const std::chrono::nanoseconds before = NLogOs::CoarseMonotonicTime();
  ASSERT_TRUE(CLogHandle::Create(TempPath("handle.log"), file));
  const std::chrono::nanoseconds after = NLogOs::CoarseMonotonicTime();
  // Made now, so checked now.
  EXPECT_FALSE(file.IsCheckDueAt(after + 1min, 1h));
  EXPECT_TRUE(file.IsCheckDueAt(after + 1h, 1h));
  // A reading earlier than the check's: the clock went back, and waiting for it to pass the
  // check again would leave the file unchecked for as long as it went back.
  EXPECT_TRUE(file.IsCheckDueAt(before - 1ns, 1h));
  EXPECT_TRUE(file.IsCheckDueAt(before - 24h, 1h));
}
