// Tests of the written-form helpers: the short-path setting and short names, the UNC test,
// forward slashes, sanitized names and the extension comparison.
//
// The short-path setting is read once per process; every test runs in a process of its own
// (see CMakeLists.txt), so each starts with the setting unread.

#include "PathNaming.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "FilePath.h"
#include "HostTest.h"

// Shown as text in failure messages, not as a container of characters.
void PrintTo(const CFilePath& path, std::ostream* out) {
  *out << '"' << static_cast<const std::string&>(path) << '"';
}

namespace {

// A CFilePath holding `text` exactly as given, without normalizing it.
CFilePath Raw(const std::string& text) {
  CFilePath path;
  path.assign(text);
  return path;
}

class CPathNamingTest : public CHostTest {
 protected:
  // Counts every read of the host setting from now on, in the Tcl variable ::settingReads.
  void CountSettingReads() {
    Eval("namespace eval ::Settings {}");
    Eval("set ::settingReads 0");
    Eval(
        "trace add variable ::Settings::never_show_customer_turn_off_shell_safe_paths read "
        "{apply {args {incr ::settingReads}}}");
  }
  int SettingReads() { return std::stoi(Eval("set ::settingReads")); }
  void SetSetting(bool value) {
    Eval(value ? "set ::Settings::never_show_customer_turn_off_shell_safe_paths 1"
               : "set ::Settings::never_show_customer_turn_off_shell_safe_paths 0");
  }
};

TEST_F(CPathNamingTest, SettingIsReadOnceAndNotForAnEmptyPath) {
  CountSettingReads();
  SetSetting(true);
  EXPECT_EQ(GetShortPath(""), "");
  EXPECT_EQ(SettingReads(), 0);

  // An existing path with a long name, which has a short form where the system keeps them.
  const std::string longName = TempPath("a rather long directory name");
  std::filesystem::create_directory(longName);
  const std::string native = CFilePath(longName);
  EXPECT_EQ(GetShortPath(native), native);
  EXPECT_EQ(SettingReads(), 1);

  // Turning the setting off later changes nothing: its first value is kept.
  SetSetting(false);
  LoadShortPathSetting();
  EXPECT_EQ(GetShortPath(native), native);
  CFilePath path(longName);
  path.Shorten();
  EXPECT_EQ(path, native);
  EXPECT_EQ(SettingReads(), 1);
  EXPECT_TRUE(m_Messages.empty());
}

TEST_F(CPathNamingTest, LoadShortPathSettingReadsOnlyOnce) {
  CountSettingReads();
  LoadShortPathSetting();
  LoadShortPathSetting();
  EXPECT_EQ(SettingReads(), 1);
}

TEST_F(CPathNamingTest, MissingPathHasNoShortForm) {
  const std::string missing = CFilePath(TempPath("no such directory/no such file.txt"));
  EXPECT_EQ(GetShortPath(missing), missing);
  CFilePath path = Raw(missing);
  path.Shorten();
  EXPECT_EQ(path, missing);
  EXPECT_TRUE(m_Messages.empty());
}

TEST_F(CPathNamingTest, IsUNC) {
  struct {
    const char* path;
    bool expected;
  } cases[] = {
      {"\\\\server\\share\\a.txt", true},
      {"\\\\server", true},
      {"\\\\?\\UNC\\server\\share", true},
      {"C:\\a\\b", false},
      {"\\a", false},
      {"//server/share", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsUNC(c.path), c.expected);
    EXPECT_EQ(Raw(c.path).IsUNC(), c.expected);
  }
  // A long local name is no network name. Wine's PathIsUNCA says it is (it looks at the two
  // leading backslashes only), so the case is left to the systems that agree.
  if (Eval("set ::tcl_platform(platform)") != "windows") {
    EXPECT_FALSE(IsUNC("\\\\?\\C:\\a"));
    EXPECT_FALSE(Raw("\\\\?\\C:\\a").IsUNC());
  }
}

TEST_F(CPathNamingTest, ForwardSlashes) {
  EXPECT_EQ(ToForwardSlashes("\\\\server\\share\\a b.txt"), "//server/share/a b.txt");
  EXPECT_EQ(ToForwardSlashes("C:/a\\b/"), "C:/a/b/");
  EXPECT_EQ(ToForwardSlashes(""), "");

  // The members do not normalize, so the forward slashes stay on every system.
  CFilePath path = Raw("\\\\server\\share\\a.txt");
  StartCommandTrace();
  EXPECT_EQ(path.GetForwardSlashPath(), "//server/share/a.txt");
  EXPECT_EQ(path, "\\\\server\\share\\a.txt");
  path.ConvertSlashes();
  EXPECT_EQ(path, "//server/share/a.txt");
  EXPECT_TRUE(CommandsNamed("file").empty());
}

TEST_F(CPathNamingTest, SanitizeNameReplacesExactlyTheListedCharacters) {
  const std::string listed = " !#$%&'()*+,-.<=>?@^`~";
  ASSERT_EQ(listed.size(), 22u);
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    SCOPED_TRACE(code);
    std::string name = std::string("a") + c + "b";
    const std::string expected =
        listed.find(c) != std::string::npos ? std::string("a_b") : std::string("a") + c + "b";
    EXPECT_EQ(SanitizeName(name), expected);
    EXPECT_EQ(name, expected);
  }

  std::string name = "C:\\my dir/file-1.2.txt";
  EXPECT_EQ(SanitizeName(name), "C:\\my_dir/file_1_2_txt");
  EXPECT_EQ(name, "C:\\my_dir/file_1_2_txt");
  std::string empty;
  EXPECT_EQ(SanitizeName(empty), "");

  CFilePath path = Raw("a b-c.d");
  path.Sanitize();
  EXPECT_EQ(path, "a_b_c_d");
}

TEST_F(CPathNamingTest, HasExtension) {
  struct {
    const char* path;
    const char* extension;
    int maxLength;
    bool expected;
  } cases[] = {
      {"d/a.txt", "txt", -1, true},   {"d/a.txt", ".txt", -1, true},
      {"d/a.txt", "TxT", -1, true},   {"d/a.TXT", ".txt", -1, true},
      {"d/a.txt", "log", -1, false},  {"d/a.txt", "", -1, false},
      {"d/a.txt", "tx", -1, false},   {"d/a.txt", "tx", 2, true},
      {"d/a.txt", ".tx", 3, true},    {"d/a.txt", "txtx", -1, false},
      {"d/a.tar.gz", "gz", -1, true}, {"d/a.tar.gz", "tar.gz", -1, false},
      {"d.x/a", "", -1, true},        {"d.x/a", "x", -1, false},
      {"d.x/a", ".", -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " vs \"" + c.extension + "\" over " +
                 std::to_string(c.maxLength));
    const CFilePath path(c.path);
    EXPECT_EQ(path.HasExtension(c.extension, c.maxLength), c.expected);
    EXPECT_EQ(path.HasExtension(std::string(c.extension), c.maxLength), c.expected);
  }
  EXPECT_TRUE(CFilePath("a.txt").HasExtension("TXT"));
  EXPECT_TRUE(m_Messages.empty());
}

TEST_F(CPathNamingTest, HasExtensionOfNullReportsAndAnswersFalse) {
  const CFilePath path("a.txt");
  StartCommandTrace();
  EXPECT_FALSE(path.HasExtension(static_cast<const char*>(nullptr), -1));
  EXPECT_EQ(m_Messages,
            (std::vector<std::pair<int, std::string>>{
                {NHexmor::eMsgError, "ERROR: null string passed to file extension comparison"}}));
  EXPECT_TRUE(CommandsNamed("file").empty());
}

}  // namespace
