// The host object: module loading, the current-host stack, script evaluation.

#include "HexmorHost.h"

#include <string>

#include "HostTest.h"

namespace {

class CHexmorHostTest : public CHostTest {};

TEST_F(CHexmorHostTest, LoadModuleReportsTheFileThatFailed) {
  const std::string missing = TempPath("no such module.so");
  // A file that exists but is no module.
  const std::string notAModule = TempPath("text.so");
  WriteFile(notAModule, "not a module");
  struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {missing, "cannot load the module"},
      {notAModule, "cannot load the module"},
      {TEST_MODULE_NOINIT, "has no entry InitApp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    int status = -7;
    EXPECT_FALSE(Host().LoadModule(c.path, error, &status));
    EXPECT_NE(error.find("\"" + c.path + "\""), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // The system's reason is whole: no insert of a message text left unfilled.
    EXPECT_EQ(error.find("%1"), std::string::npos) << error;
    EXPECT_EQ(status, -7);
    // The same through the script command.
    CTclEvalObj load("Hexmor::LoadApp");
    load.AddArgument(c.path);
    EXPECT_FALSE(load.Evaluate(true));
    EXPECT_EQ(load.GetResult()->GetResultMessage(), error);
  }
  EXPECT_TRUE(m_Messages.empty());
}

// The Windows loader's own texts name no file and leave an insert open ("%1 is not a valid
// Win32 application."); the host says what is wrong with the file instead.
TEST_F(CHexmorHostTest, WindowsLoaderFailureSaysWhatIsWrongWithTheFile) {
  if (Eval("set ::tcl_platform(platform)") != "windows") {
    GTEST_SKIP() << "the Windows loader's reasons";
  }
  const std::string notAModule = TempPath("text.dll");
  WriteFile(notAModule, "not a module");
  struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {TempPath("no such module.dll"), "no such file"},
      {notAModule, "the file is no DLL this "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_FALSE(Host().LoadModule(c.path, error, nullptr));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// A module whose library cannot be found is reported with both files: the module that failed
// and the library it lacks.
TEST_F(CHexmorHostTest, LoadModuleNamesTheLibraryItLacks) {
  std::string error;
  int status = -7;
  EXPECT_FALSE(Host().LoadModule(TEST_MODULE_NEEDS_LIBRARY, error, &status));
  EXPECT_NE(error.find(std::string("\"") + TEST_MODULE_NEEDS_LIBRARY + "\""), std::string::npos)
      << error;
  EXPECT_NE(error.find(TEST_NEEDED_LIBRARY), std::string::npos) << error;
  EXPECT_EQ(status, -7);
}

TEST_F(CHexmorHostTest, LoadModuleRunsInitApp) {
  std::string error;
  int status = 0;
  ASSERT_TRUE(Host().LoadModule(TEST_MODULE, error, &status)) << error;
  EXPECT_EQ(status, 1);
  EXPECT_EQ(m_Messages, (std::vector<std::pair<int, std::string>>{{1, "test module loaded"}}));
  EXPECT_EQ(Eval("TestModuleHello"), "hello from the test module");
  // Loading it again runs InitApp again; its command is registered anew.
  EXPECT_EQ(Eval(std::string("Hexmor::LoadApp {") + TEST_MODULE + "}"), "1");
  EXPECT_EQ(m_Messages.size(), 2u);
  EXPECT_EQ(Eval("lsearch -all -inline -index 1 [Hexmor::Commands] TestModuleHello"),
            "{TestModule TestModuleHello {Answers a greeting} 0 0} "
            "{TestModule TestModuleHello {Answers a greeting} 0 1}");
}

TEST(CHexmorHostStack, InnerHostIsCurrentUntilDestroyed) {
  EXPECT_EQ(CHexmorHost::Current(), nullptr);
  {
    CHexmorHost outer;
    EXPECT_EQ(CHexmorHost::Current(), &outer);
    EXPECT_EQ(outer.InitError(), "");
    {
      CHexmorHost inner;
      EXPECT_EQ(CHexmorHost::Current(), &inner);
      EXPECT_NE(inner.GetInterp(), outer.GetInterp());
      // Eval works on its own host whichever is current.
      std::string result;
      EXPECT_TRUE(outer.Eval("set ::where outer", &result));
      EXPECT_FALSE(inner.Eval("set ::where", &result));
      EXPECT_EQ(result, "can't read \"::where\": no such variable");
    }
    EXPECT_EQ(CHexmorHost::Current(), &outer);
    // A host taken down out of order leaves the others linked.
    auto* first = new CHexmorHost;
    auto* second = new CHexmorHost;
    delete first;
    EXPECT_EQ(CHexmorHost::Current(), second);
    delete second;
    EXPECT_EQ(CHexmorHost::Current(), &outer);
  }
  EXPECT_EQ(CHexmorHost::Current(), nullptr);
}

}  // namespace
