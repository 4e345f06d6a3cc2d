// The Logging app's classes through their C++ interface: moving a log, the MoveLogs handler,
// temporary names and their clean-up.

#include <tcl.h>

#include <filesystem>
#include <memory>
#include <string>

#include "PluginTest.h"
#include "LoggingApp.h"

namespace fs = std::filesystem;

namespace {

// The native form the host gives for `path`.
std::string Native(const std::string& path) {
  std::string text = path;
  return GetNativePath(text);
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
    for (CLogFile** log : {&g_pMainLog, &g_pDebugLog}) {
      delete *log;
      *log = nullptr;
    }
    CPluginTest::TearDown();
  }

  // A log open under a temporary name, as the app starts one.
  std::unique_ptr<CLogFile> StartLog(bool bDebug, const std::string& name = "zorvkit1.log") {
    auto log = std::make_unique<CLogFile>(bDebug);
    log->m_bTemporary = true;
    log->open(TempPath("tmp/" + name), std::ios::out | std::ios::trunc);
    log->m_Path = TempPath("tmp/" + name);
    EXPECT_TRUE(log->is_open());
    return log;
  }

  static void Write(CLogFile& log, const std::string& text) {
    log << text;
    log.flush();
  }
};

TEST_F(CLogFileTest, FirstMoveRenamesToFinalNameReplacingExistingFile) {
  for (bool bDebug : {false, true}) {
    SCOPED_TRACE(bDebug ? "debug log" : "main log");
    auto log = StartLog(bDebug);
    const std::string temporary = log->GetPath();
    const std::string finalName = bDebug ? "zorvdbg.log" : "zorv.log";
    WriteFile(TempPath("a/" + finalName), "old content");
    Write(*log, "abc");

    EXPECT_TRUE(log->MoveTo(CFilePath(TempPath("a"))));
    EXPECT_FALSE(log->m_bTemporary);
    EXPECT_EQ(log->GetPath(), Native(TempPath("a/" + finalName)));
    EXPECT_FALSE(fs::exists(temporary));
    Write(*log, "def");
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
  EXPECT_EQ(ReadFile(TempPath("a/zorv.log")), "onetwo");
  EXPECT_EQ(ReadFile(TempPath("b/zorv.log")), "onetwothree");
}

TEST_F(CLogFileTest, MoveIntoOwnDirectoryLeavesStreamOpen) {
  auto log = StartLog(false);
  *log << "buffered";  // not flushed: a close and reopen would write it out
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto log = StartLog(false, std::string("zorvkit-") + (c.firstMove ? "1" : "2") + ".log");
    if (!c.firstMove) {
      fs::remove(TempPath("a/zorv.log"));
      ASSERT_TRUE(log->MoveTo(CFilePath(TempPath("a"))));
    }
    const std::string before = log->GetPath();
    const bool wasTemporary = log->m_bTemporary;
    Write(*log, "kept");

    EXPECT_FALSE(log->MoveTo(CFilePath(c.directory)));
    EXPECT_EQ(log->GetPath(), before);
    EXPECT_EQ(log->m_bTemporary, wasTemporary);
    Write(*log, "+more");
    EXPECT_EQ(ReadFile(before), "kept+more");
  }
}

TEST_F(CLogFileTest, StreamWritesAgainAfterEarlierFailure) {
  auto log = StartLog(false);
  log->setstate(std::ios::badbit);  // as after a failed write
  ASSERT_TRUE(log->MoveTo(CFilePath(TempPath("a"))));
  Write(*log, "written");
  EXPECT_EQ(ReadFile(TempPath("a/zorv.log")), "written");
}

class CMoveLogsTest : public CLogFileTest {
 protected:
  TAppStatus MoveLogs(std::initializer_list<const char*> words) {
    CCmdArguments arguments;
    for (const char* word : words) {
      arguments.AddBlankSwitchArg(word);
    }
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
  EXPECT_TRUE(Errors().empty());
}

TEST_F(CMoveLogsTest, MovesBothLogsAndRenamesALogStartedLater) {
  g_pMainLog = StartLog(false, "zorvkitA.log").release();
  ASSERT_EQ(MoveLogs({TempPath("a").c_str()}), eAppSuccess);
  g_pDebugLog = StartLog(true, "zorvkitdbgB.log").release();
  const std::string debugTemporary = g_pDebugLog->GetPath();
  Write(*g_pMainLog, "main");

  // The main log already lies in a/ and stays put; the debug log gets its final name there.
  ASSERT_EQ(MoveLogs({TempPath("a").c_str()}), eAppSuccess);
  EXPECT_EQ(g_pDebugLog->GetPath(), Native(TempPath("a/zorvdbg.log")));
  EXPECT_FALSE(fs::exists(debugTemporary));
  EXPECT_EQ(ReadFile(TempPath("a/zorv.log")), "main");
}

TEST_F(CMoveLogsTest, FailedMoveAnswersFailureNamingDirectory) {
  g_pMainLog = StartLog(false, "zorvkitA.log").release();
  g_pDebugLog = StartLog(true, "zorvkitdbgB.log").release();
  const std::string mainBefore = g_pMainLog->GetPath();
  const std::string missing = TempPath("missing");

  EXPECT_EQ(MoveLogs({missing.c_str()}), eAppFailure);
  const std::string text = m_Result.GetStringValue();
  EXPECT_NE(text.find(missing), std::string::npos) << text;
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], text);
  EXPECT_EQ(g_pMainLog->GetPath(), mainBefore);
  EXPECT_TRUE(g_pDebugLog->m_bTemporary);
}

TEST_F(CLogFileTest, CallBackRemovesTemporaryFilesOnDestruction) {
  auto callBack = std::make_unique<CLoggingCallBack>();
  const std::string kept = callBack->MakeTempLogName("zorvkit", "log");
  const std::string moved = callBack->MakeTempLogName("zorvkitdbg", "log");
  ASSERT_NE(kept, moved);
  ASSERT_TRUE(fs::exists(kept));
  fs::rename(moved, TempPath("a/zorvdbg.log"));

  callBack.reset();
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(TempPath("a/zorvdbg.log")));
}

TEST_F(CLogFileTest, FallbackSeriesIgnoresPrefix) {
  if (IsWindows()) {
    GTEST_SKIP() << "the Windows runtime falls back to a directory of its own";
  }
  WriteFile(TempPath("plain"), "x");
  SetTempDirectory(TempPath("plain/tmp"));
  CLoggingCallBack callBack;
  EXPECT_EQ(callBack.MakeTempLogName("zorvkit", "log"), "./zorvkit0.log");
  EXPECT_EQ(callBack.MakeTempLogName("zorvkitdbg", "log"), "./zorvkit1.log");
  EXPECT_EQ(callBack.GetTempLogNames().size(), 2u);
}
