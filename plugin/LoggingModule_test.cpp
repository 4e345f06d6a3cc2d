// The Logging app as the host sees it: a fresh copy of the module, loaded into a fresh host,
// driven through its script commands and the host's message broadcast.

#include <tcl.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "PluginTest.h"

namespace fs = std::filesystem;

namespace {

void Send(int type, const char* text) {
  CHexmor::SendMsg(static_cast<NHexmor::TMsgType>(type), text);
}

}  // namespace

class CLoggingModuleTest : public CPluginTest {
 protected:
  // Loads a copy of the module of its own, so the module's state starts afresh, and runs its
  // InitApp. Returns InitApp's answer.
  int LoadApp() {
    const fs::path original(LOGGING_MODULE_FILE);
    const fs::path folder = TempPath("module");
    fs::create_directories(folder);
    const fs::path copy =
        folder / ("Logging" + std::to_string(++m_Copies) + original.extension().string());
    fs::copy_file(original, copy, fs::copy_options::overwrite_existing);
    std::string error;
    int status = 0;
    EXPECT_TRUE(Host().LoadModule(copy.string(), error, &status)) << error;
    return status;
  }

  std::string MainLog() { return Eval("GetLogFile"); }
  std::string DebugLog() { return Eval("GetLogFile -debug"); }

  int m_Copies = 0;
};

TEST_F(CLoggingModuleTest, InitAppStartsMainLogUnderFreshTemporaryName) {
  ASSERT_EQ(LoadApp(), 1);
  const std::string log = MainLog();
  const fs::path path(log);
  EXPECT_EQ(fs::canonical(path.parent_path()), fs::canonical(m_TmpDir));
  EXPECT_EQ(path.filename().string().rfind("zorvkit", 0), 0u) << log;
  EXPECT_EQ(path.extension().string(), ".log");
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  if (!IsWindows()) {
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(DebugLog(), "") << "no debug log before RegisterDebugLogListener";
}

TEST_F(CLoggingModuleTest, MessageTypesReachTheirLogsBackToBack) {
  ASSERT_EQ(LoadApp(), 1);
  Eval("RegisterDebugLogListener");
  const std::string debugLog = DebugLog();
  ASSERT_NE(debugLog, "");
  EXPECT_NE(debugLog, MainLog());
  EXPECT_EQ(fs::path(debugLog).filename().string().rfind("zorvkitdbg", 0), 0u);

  for (int type : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 17}) {
// GCC 12 at -O2 reports an overlap inside std::operator+(const char*, std::string&&) that
// cannot happen (GCC bug 105329, a false -Wrestrict); only this statement is exempted.
#if defined(__GNUC__) && !defined(__clang__)  // clang has no -Wrestrict
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    Send(type, ("<" + std::to_string(type) + ">").c_str());
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  }
  Send(1, nullptr);
  EXPECT_EQ(ReadFile(MainLog()), "<0><1><2><3><4><7><8>");
  EXPECT_EQ(ReadFile(debugLog), "<0><1><2><3><4><5><7><8>");
}

TEST_F(CLoggingModuleTest, MessagesAreStoredExactlyAsSent) {
  ASSERT_EQ(LoadApp(), 1);
  const std::string text = "line one\nline two\n[exec rm -rf /] $env(HOME) {\x01\xe9\"";
  Send(1, text.c_str());
  Send(1, "tail");
  // The log is a text file: on Windows each line end is stored as CR LF.
  std::string stored = text + "tail";
  if (IsWindows()) {
    for (size_t at = stored.find('\n'); at != std::string::npos; at = stored.find('\n', at + 2)) {
      stored.insert(at, 1, '\r');
    }
  }
  EXPECT_EQ(ReadFile(MainLog()), stored);
}

TEST_F(CLoggingModuleTest, GateDecidesForMainLogOnlyAndIsAskedEveryTime) {
  ASSERT_EQ(LoadApp(), 1);
  Eval("RegisterDebugLogListener");
  Eval("proc Messaging::ShowMessageInLog {} {incr ::asked; return $::show}");
  Eval("set ::asked 0; set ::show 0");
  Send(1, "hidden");
  Eval("set ::show 1");
  Send(1, "shown");
  Eval("proc Messaging::ShowMessageInLog {} {error broken}");
  Send(1, "failed-gate");
  EXPECT_EQ(ReadFile(MainLog()), "shown");
  EXPECT_EQ(ReadFile(DebugLog()), "hiddenshownfailed-gate");
  EXPECT_EQ(Eval("set ::asked"), "2");
}

TEST_F(CLoggingModuleTest, GateThatClosesTheLogWritesNothing) {
  ASSERT_EQ(LoadApp(), 1);
  const std::string log = MainLog();
  Eval("proc Messaging::ShowMessageInLog {} {Messaging::SendMsg 16 {}; return 1}");
  Send(1, "after close");
  EXPECT_EQ(MainLog(), "");
  EXPECT_EQ(ReadFile(log), "");
}

TEST_F(CLoggingModuleTest, TypeSixteenClosesBothLogsAndDebugLogCanStartAgain) {
  ASSERT_EQ(LoadApp(), 1);
  Eval("RegisterDebugLogListener");
  const std::string mainLog = MainLog();
  const std::string firstDebug = DebugLog();
  Send(1, "before");
  Send(16, "");
  EXPECT_EQ(MainLog(), "");
  EXPECT_EQ(DebugLog(), "");
  Send(1, "after");
  EXPECT_EQ(ReadFile(mainLog), "before");
  EXPECT_EQ(ReadFile(firstDebug), "before");

  Eval("RegisterDebugLogListener");
  const std::string secondDebug = DebugLog();
  EXPECT_NE(secondDebug, "");
  EXPECT_NE(secondDebug, firstDebug);
  Send(5, "again");
  EXPECT_EQ(ReadFile(secondDebug), "again") << "written once: the listener is registered once";
  EXPECT_EQ(ReadFile(firstDebug), "before");
}

TEST_F(CLoggingModuleTest, RepeatedDebugStartClosesEarlierLogAndWritesOnce) {
  ASSERT_EQ(LoadApp(), 1);
  Eval("RegisterDebugLogListener");
  const std::string first = DebugLog();
  Send(5, "one");
  Eval("RegisterDebugLogListener");
  const std::string second = DebugLog();
  ASSERT_NE(first, second);
  Send(5, "two");
  EXPECT_EQ(ReadFile(first), "one");
  EXPECT_EQ(ReadFile(second), "two");
}

TEST_F(CLoggingModuleTest, RepeatedInitAppReplacesMainLogAndWritesOnce) {
  ASSERT_EQ(LoadApp(), 1);
  Send(1, "one");
  const std::string first = MainLog();
  std::string error;
  int status = 0;
  // The same module instance once more: the host calls InitApp a second time.
  const std::string copy =
      TempPath("module/Logging1") + fs::path(LOGGING_MODULE_FILE).extension().string();
  ASSERT_TRUE(Host().LoadModule(copy, error, &status)) << error;
  EXPECT_EQ(status, 1);
  const std::string second = MainLog();
  ASSERT_NE(first, second);
  Send(1, "two");
  EXPECT_EQ(ReadFile(first), "one");
  EXPECT_EQ(ReadFile(second), "two");
}

TEST_F(CLoggingModuleTest, LogStartedAgainReplacesTheFileOfItsFinalNameAtItsFirstMove) {
  ASSERT_EQ(LoadApp(), 1);
  const std::string copy =
      TempPath("module/Logging1") + fs::path(LOGGING_MODULE_FILE).extension().string();
  const std::string directory = TempPath("logs");
  fs::create_directory(directory);
  Eval("RegisterDebugLogListener");
  Send(1, "first;");
  Eval("MoveLogs {" + directory + "}");
  ASSERT_EQ(ReadFile(directory + "/zorv.log"), "first;");
  ASSERT_EQ(ReadFile(directory + "/zorvdbg.log"), "first;");
  // Each way a log starts again: its next move is its first, and the file this host wrote
  // before at its final name goes.
  const struct {
    const char* how;
    std::string restart;
    const char* name;
  } cases[] = {
      {"a repeated RegisterDebugLogListener", "RegisterDebugLogListener", "zorvdbg.log"},
      {"the debug log after type 16", "Messaging::SendMsg 16 {}; RegisterDebugLogListener",
       "zorvdbg.log"},
      {"the main log of a further InitApp", "Hexmor::LoadApp {" + copy + "}", "zorv.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Eval(c.restart);
    const std::string text = std::string(c.how) + ";";
    Send(1, text.c_str());
    const std::string started = c.name == std::string("zorv.log") ? MainLog() : DebugLog();
    EXPECT_EQ(fs::path(started).filename().string().rfind("zorvkit", 0), 0u) << started;
    Eval("MoveLogs {" + directory + "}");
    EXPECT_EQ(ReadFile(directory + "/" + c.name), text);
  }
}

TEST_F(CLoggingModuleTest, CopyOfTheModuleUnderAnotherNameIsASecondAppWithLogsOfItsOwn) {
  ASSERT_EQ(LoadApp(), 1);
  const std::string first = MainLog();
  ASSERT_EQ(LoadApp(), 1);
  const std::string second = MainLog();
  ASSERT_NE(first, second);
  Send(1, "both;");
  EXPECT_EQ(ReadFile(first), "both;");
  EXPECT_EQ(ReadFile(second), "both;");
}

TEST_F(CLoggingModuleTest, FallbackNamesWhenNoTemporaryNameCanBeHad) {
  if (IsWindows()) {
    GTEST_SKIP() << "the Windows runtime falls back to a directory of its own";
  }
  // A temporary directory that lies under a regular file cannot exist, even for root.
  WriteFile(TempPath("plain"), "x");
  SetTempDirectory(TempPath("plain/tmp"));
  WriteFile(TempPath("zorvkit0.log"), "taken");
  ASSERT_EQ(LoadApp(), 1);
  // Known by its absolute name from the start, so a later "cd" leads nowhere else.
  EXPECT_EQ(MainLog(), TempPath("zorvkit1.log"));
  Eval("RegisterDebugLogListener");
  // The debug log takes the next free name of the same series, and each fallback says why and
  // where the log went.
  EXPECT_EQ(DebugLog(), TempPath("zorvkit2.log"));
  ASSERT_EQ(Errors().size(), 2u);
  for (const auto& [error, which, where] : {std::tuple(Errors()[0], "main", "zorvkit1.log"),
                                            std::tuple(Errors()[1], "debug", "zorvkit2.log")}) {
    EXPECT_EQ(error.rfind(std::string("The ") + which +
                              " log cannot be made in the directory "
                              "for temporary files (\"" +
                              TempPath("plain/tmp") + "\": ",
                          0),
              0u)
        << error;
    EXPECT_NE(error.find("); it is at \"" + TempPath(where) + "\".\n"), std::string::npos) << error;
  }
  fs::create_directory(TempPath("elsewhere"));
  Eval("cd elsewhere");
  Send(1, "m");
  EXPECT_EQ(MainLog(), TempPath("zorvkit1.log"));
  EXPECT_EQ(ReadFile(TempPath("zorvkit0.log")), "taken");
  EXPECT_EQ(ReadFile(TempPath("zorvkit1.log")), Errors()[1] + "m");
  EXPECT_EQ(ReadFile(TempPath("zorvkit2.log")), "m");
  EXPECT_FALSE(fs::exists(TempPath("elsewhere/zorvkit1.log")));
  // Owner-only like every file the logs make, whatever the process's umask.
  EXPECT_EQ(fs::status(TempPath("zorvkit1.log")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(CLoggingModuleTest, TemporaryDirectoryWhoseNameTheEncodingCannotCarryIsNotUsed) {
  if (IsWindows()) {
    GTEST_SKIP() << "Windows names are in the ANSI code page, where every byte is a character";
  }
  const std::string saved = Eval("encoding system");
  Eval("encoding system utf-8");
  const std::string bad = TempPath("tmp\xFF");
  fs::create_directory(bad);
  fs::create_directory(TempPath("tmp\xC3\xBF"));
  // Set as bytes: the interpreter's env array would convert them.
  static std::string assignment;
  assignment = "TMPDIR=" + bad;
  putenv(assignment.data());
  ASSERT_EQ(LoadApp(), 1);
  Send(1, "m");
  // The log is where GetLogFile says, and nothing was left in either directory.
  EXPECT_EQ(MainLog(), TempPath("zorvkit0.log"));
  EXPECT_EQ(ReadFile(TempPath("zorvkit0.log")), "m");
  EXPECT_TRUE(fs::is_empty(bad));
  EXPECT_TRUE(fs::is_empty(TempPath("tmp\xC3\xBF")));
  Eval("encoding system " + saved);
}

TEST_F(CLoggingModuleTest, LogThatCannotBeOpenedIsAbsent) {
  if (IsWindows()) {
    GTEST_SKIP() << "the Windows runtime falls back to a directory of its own";
  }
  // Neither the temporary directory nor the working directory can take a file.
  WriteFile(TempPath("plain"), "x");
  SetTempDirectory(TempPath("plain/tmp"));
  Eval("cd /proc/self");
  ASSERT_EQ(LoadApp(), 1);
  EXPECT_EQ(MainLog(), "");
  // Said once, naming both places tried.
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("Unable to start the main log"), std::string::npos) << Errors()[0];
  EXPECT_NE(Errors()[0].find("/zorvkit0.log\""), std::string::npos) << Errors()[0];
  EXPECT_NE(Errors()[0].find(TempPath("plain/tmp")), std::string::npos) << Errors()[0];
  Send(1, "lost");
  Eval("RegisterDebugLogListener");
  EXPECT_EQ(DebugLog(), "");
}
