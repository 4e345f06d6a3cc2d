#include "Locations.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "HostTest.h"
#include "internal/ProductDirectory.h"

// While a CDescriptorsTaken lives, the process can open no further file (the next open fails
// with EMFILE): the soft limit of descriptors is lowered and every free one taken. Where the
// system has no such limit it takes nothing, and the tests that need it skip.
#if __has_include(<sys/resource.h>)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
namespace {
class CDescriptorsTaken {
 public:
  CDescriptorsTaken() {
    getrlimit(RLIMIT_NOFILE, &m_Saved);
    int highest = open("/dev/null", O_RDONLY);
    if (highest < 0) {
      return;
    }
    m_Taken.push_back(highest);
    rlimit limit = m_Saved;
    limit.rlim_cur = static_cast<rlim_t>(highest) + 16;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      return;
    }
    for (int descriptor; (descriptor = open("/dev/null", O_RDONLY)) >= 0;) {
      m_Taken.push_back(descriptor);
    }
    m_bTaken = true;
  }
  ~CDescriptorsTaken() {
    for (int descriptor : m_Taken) {
      close(descriptor);
    }
    setrlimit(RLIMIT_NOFILE, &m_Saved);
  }
  CDescriptorsTaken(const CDescriptorsTaken&) = delete;
  CDescriptorsTaken& operator=(const CDescriptorsTaken&) = delete;
  bool IsTaken() const { return m_bTaken; }

 private:
  rlimit m_Saved{};
  std::vector<int> m_Taken;
  bool m_bTaken = false;
};
}  // namespace
#else
namespace {
class CDescriptorsTaken {
 public:
  bool IsTaken() const { return false; }
};
}  // namespace
#endif

namespace {

namespace fs = std::filesystem;

using TWords = std::vector<std::string>;
using TTexts = std::vector<std::string>;

class CLocationsTest : public CHostTest {
 protected:
  // Every test starts from a module that has not asked for the product directory yet.
  void SetUp() override {
    CHostTest::SetUp();
    ForgetProductDirectory();
  }

  bool OnPosix() { return Eval("set ::tcl_platform(platform)") == "unix"; }
  bool OnWindows() { return Eval("set ::tcl_platform(platform)") == "windows"; }

  void SetVariable(const char* name, const std::string& value) {
    Tcl_SetVar2(Host().GetInterp(), name, nullptr, value.c_str(), TCL_GLOBAL_ONLY);
  }

  // The elements of the list that `script` answers, in the engine's order.
  TTexts EvalList(const std::string& script) {
    const std::string list = Eval(script);
    Tcl_Obj* object = Tcl_NewStringObj(list.c_str(), static_cast<int>(list.size()));
    Tcl_IncrRefCount(object);
    int count = 0;
    Tcl_Obj** elements = nullptr;
    TTexts texts;
    if (Tcl_ListObjGetElements(nullptr, object, &count, &elements) == TCL_OK) {
      for (int i = 0; i < count; ++i) {
        texts.emplace_back(Tcl_GetString(elements[i]));
      }
    }
    Tcl_DecrRefCount(object);
    return texts;
  }

  // TempPath(name) in native form.
  std::string Native(const std::string& name) const { return CFilePath(TempPath(name)); }

  void MakeDirectories(const std::string& path) {
    std::error_code error;
    fs::create_directories(path, error);
    ASSERT_FALSE(error) << path;
  }

  static TTexts Texts(const TNameList& names) { return TTexts(names.begin(), names.end()); }

  struct CRelativeCase {
    std::string path;
    std::string base;
    TWords joined;  // the words after "file join"; none when no join is evaluated
    std::string expected;
  };
  // Each case's answer and the one "file join" it evaluates (or none).
  void ExpectRelative(const std::vector<CRelativeCase>& cases) {
    for (const CRelativeCase& c : cases) {
      SCOPED_TRACE(c.path + " against " + c.base);
      m_Commands.clear();
      StartCommandTrace();
      EXPECT_EQ(GetRelativePath(c.path, c.base), c.expected);
      StopCommandTrace();
      std::vector<TWords> joins;
      if (!c.joined.empty()) {
        joins.push_back({"file", "join"});
        joins.back().insert(joins.back().end(), c.joined.begin(), c.joined.end());
      }
      EXPECT_EQ(FileCommands("join"), joins);
    }
    EXPECT_TRUE(Errors().empty());
  }
};

// --- Relative paths --------------------------------------------------------------------------

TEST_F(CLocationsTest, GetRelativePathJoinsWhatFollowsTheCommonPart) {
  if (!OnPosix()) {
    GTEST_SKIP() << "POSIX path forms";
  }
  const std::vector<CRelativeCase> cases = {
      {"/a/b/c", "/a", {"b", "c"}, "b/c"},
      {"/a", "/a/b/c", {"..", ".."}, "../.."},
      // Letter case counts: the common part ends after the root.
      {"/A/x", "/a", {"..", "A", "x"}, "../A/x"},
      {"/a/b/c", "/a/d", {"..", "b", "c"}, "../b/c"},
      // A path to itself leaves nothing to join.
      {"/a/b", "/a/b", {}, "."},
  };
  ExpectRelative(cases);
}

TEST_F(CLocationsTest, GetRelativePathJoinsWhatFollowsTheCommonPartOnWindows) {
  if (!OnWindows()) {
    GTEST_SKIP() << "Windows path forms";
  }
  const std::vector<CRelativeCase> cases = {
      {"C:\\a\\b\\c", "C:\\a", {"b", "c"}, "b/c"},
      {"C:\\a", "C:\\a\\b\\c", {"..", ".."}, "../.."},
      {"C:\\A\\x", "C:\\a", {"..", "A", "x"}, "../A/x"},
      // Another drive: the join starts over at its root, so the answer is the path itself.
      {"C:\\a\\b", "D:\\x", {"..", "..", "C:/", "a", "b"}, "C:/a/b"},
  };
  ExpectRelative(cases);
}

TEST_F(CLocationsTest, GetRelativePathFallsBack) {
  if (!OnPosix()) {
    GTEST_SKIP() << "POSIX path forms";
  }
  const struct {
    std::string path;
    std::string base;
    std::string project;  // what the host answers for the project directory
    std::string expected;
    TTexts errors;
  } cases[] = {
      {"x/y", "/a", "", "x/y", {}},
      // A relative path comes back before the base is checked.
      {"x/y", "relative", "", "x/y", {}},
      {"/a/b", "", "", "/a/b", {}},
      {"/a/b", "", "/a", "b", {}},
      {"/a/b", "relative", "/a", "", {"GetRelativePath parameter not absolute"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " against '" + c.base + "' in project '" + c.project + "'");
    ClearMessages();
    SetVariable("::Hexmor::ProjectDirectory", c.project);
    EXPECT_EQ(GetRelativePath(c.path, c.base), c.expected);
    EXPECT_EQ(Errors(), c.errors);
  }
}

TEST_F(CLocationsTest, MakeInstallationRelativeRewritesPathsUnderTheProductDirectory) {
  if (!OnPosix()) {
    GTEST_SKIP() << "POSIX path forms";
  }
  SetVariable("::Hexmor::ProductDir", "/opt/zorv");
  const struct {
    std::string path;
    bool relative;
    std::string expected;
  } cases[] = {
      {"", true, ""},
      {"relative/x", false, "relative/x"},
      {"/opt/zorv/lib/x", true, "lib/x"},
      // Outside the product directory but on the same root: still a relative form.
      {"/opt/other/x", true, "../other/x"},
      {"/opt/zorv", true, "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string path = c.path;
    EXPECT_EQ(MakeInstallationRelative(path, true), c.relative);
    EXPECT_EQ(path, c.expected);
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(CLocationsTest, MakeInstallationRelativeRefusesAPathThatStaysAbsolute) {
  if (!OnPosix()) {
    GTEST_SKIP() << "POSIX path forms";
  }
  SetVariable("::Hexmor::ProductDir", "/opt/zorv");
  // A failed split leaves the path as it was, still absolute.
  Eval(
      "rename ::tcl::file::split ::tcl::file::realSplit\n"
      "proc ::tcl::file::split {path} {\n"
      "  if {[string match *unsplittable* $path]} { error \"cannot split $path\" }\n"
      "  ::tcl::file::realSplit $path\n"
      "}");
  for (const bool report : {true, false}) {
    SCOPED_TRACE(report ? "reported" : "silent");
    ClearMessages();
    std::string path = "/opt/unsplittable/x";
    EXPECT_FALSE(MakeInstallationRelative(path, report));
    EXPECT_EQ(path, "/opt/unsplittable/x");
    TTexts expected = {"cannot split /opt/unsplittable/x"};
    if (report) {
      expected.push_back(
          "Error: file was not found anywhere in the installation directoy "
          "\"/opt/unsplittable/x\"\n");
    }
    EXPECT_EQ(Errors(), expected);
  }
}

TEST_F(CLocationsTest, MakeInstallationRelativeKeepsThePathWhenTheProductDirectoryIsRelative) {
  SetVariable("::Hexmor::ProductDir", "relative/zorv");
  std::string path = CFilePath(TempPath("lib/x"));
  const std::string given = path;
  EXPECT_FALSE(MakeInstallationRelative(path, true));
  EXPECT_EQ(path, given);
  EXPECT_EQ(Errors(), TTexts{"GetRelativePath parameter not absolute"});
}

TEST_F(CLocationsTest, MakeInstallationRelativeRefusesAnotherDrive) {
  if (!OnWindows()) {
    GTEST_SKIP() << "drive letters";
  }
  SetVariable("::Hexmor::ProductDir", "C:/zorv");
  for (const bool report : {true, false}) {
    SCOPED_TRACE(report ? "reported" : "silent");
    ClearMessages();
    std::string path = "D:\\data\\x";
    EXPECT_FALSE(MakeInstallationRelative(path, report));
    EXPECT_EQ(path, "D:\\data\\x");
    TTexts expected;
    if (report) {
      expected.push_back(
          "Error: file was not found anywhere in the installation directoy \"D:\\data\\x\"\n");
    }
    EXPECT_EQ(Errors(), expected);
  }
}

TEST_F(CLocationsTest, ProductDirectoryIsAskedForUntilTheHostGivesOne) {
  // The same on each system, with its own form of an absolute path.
  const std::string root = OnWindows() ? "C:/zorv" : "/opt/zorv";
  const char separator = OnWindows() ? '\\' : '/';
  SetVariable("::Hexmor::ProductDir", "");
  StartCommandTrace();
  const auto asked = [this] { return CommandsNamed("AppInfo").size(); };
  std::string path = root + "/lib/x";
  const bool firstAnswer = MakeInstallationRelative(path, true);
  ASSERT_EQ(asked(), 1u) << "the product directory was kept from before the test";
  // No product directory yet: refused silently, and asked again next time, also after a
  // failed answer.
  EXPECT_FALSE(firstAnswer);
  EXPECT_EQ(path, root + "/lib/x");
  Eval("rename ::AppInfo ::realAppInfo; proc ::AppInfo {key} { error \"no product\" }");
  EXPECT_FALSE(MakeInstallationRelative(path, true));
  Eval("rename ::AppInfo {}; rename ::realAppInfo ::AppInfo");
  EXPECT_EQ(asked(), 2u);
  EXPECT_EQ(CommandsNamed("AppInfo")[0], (TWords{"AppInfo", "ProductDir"}));

  // The first non-empty answer is kept for good.
  SetVariable("::Hexmor::ProductDir", root);
  EXPECT_TRUE(MakeInstallationRelative(path, true));
  EXPECT_EQ(path, std::string("lib") + separator + "x");
  SetVariable("::Hexmor::ProductDir", OnWindows() ? "C:/elsewhere" : "/elsewhere");
  path = root + "/bin";
  EXPECT_TRUE(MakeInstallationRelative(path, true));
  EXPECT_EQ(path, "bin");
  EXPECT_EQ(asked(), 3u);
  EXPECT_TRUE(Errors().empty());
}

// --- Absolute, working and home directories --------------------------------------------------

TEST_F(CLocationsTest, GetAbsolutePathJoinsRelativePathsToTheEnginesDirectory) {
  const std::string pwd = Eval("pwd");
  const struct {
    std::string path;
    std::string joined;  // the second word handed to "file join"
  } cases[] = {
      {"./x", "x"}, {".\\x", "x"}, {"..", ".."}, {".", "."}, {"x", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const CFilePath path(c.path);
    m_Commands.clear();
    StartCommandTrace();
    const std::string absolute = path.GetAbsolutePath();
    StopCommandTrace();
    EXPECT_EQ(FileCommands("join"), (std::vector<TWords>{{"file", "join", pwd, c.joined}}));
    EXPECT_EQ(absolute, pwd + "/" + c.joined);
  }

  // An absolute path is its own answer; the engine's directory is not asked for.
  const CFilePath absolute(TempPath("abs"));
  m_Commands.clear();
  StartCommandTrace();
  EXPECT_EQ(absolute.GetAbsolutePath(), absolute);
  EXPECT_TRUE(CommandsNamed("pwd").empty());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(CLocationsTest, WorkingAndHomeDirectoriesComeInNativeForm) {
  EXPECT_EQ(GetWorkingDirectory(), CFilePath(TempDir()));

  MakeDirectories(TempPath("home dir"));
  const std::string savedHome = Eval("set ::env(HOME)");
  SetVariable("testHome", TempPath("home dir"));
  Eval("set ::env(HOME) $::testHome");
  const std::string home = GetHomeDirectory();
  SetVariable("testHome", savedHome);
  Eval("set ::env(HOME) $::testHome");
  EXPECT_EQ(home, Native("home dir"));
}

// --- Searching -------------------------------------------------------------------------------

TEST_F(CLocationsTest, FindInDirectoriesTakesTheFirstMatchAndRelativeEntriesUnderTheRoot) {
  // The installation root is the parent of the executable's directory, so the relative entry
  // naming that directory (BIN) leads to the running executable. A decoy of the same name in
  // BIN under the working directory must not be found through it.
  const fs::path executable(Eval("info nameofexecutable"));
  const std::string name = executable.filename().string();
  const std::string bin = executable.parent_path().filename().string();
  const std::string installed = CFilePath(executable.string());
  MakeDirectories(TempPath("tools"));
  MakeDirectories(TempPath(bin));
  WriteFile(TempPath("tools/" + name), "first");
  WriteFile(TempPath(bin + "/" + name), "decoy");

  const struct {
    TNameList directories;
    std::string expected;
    size_t existsAsked;
  } cases[] = {
      {{TempPath("tools"), bin}, Native("tools/" + name), 1},
      {{bin}, installed, 1},
      {{TempPath("none"), bin, TempPath("tools")}, installed, 2},
      {{TempPath("none")}, "", 1},
      {{}, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directories.empty() ? "(none)" : c.directories.front());
    m_Commands.clear();
    StartCommandTrace();
    EXPECT_EQ(FindInDirectories(name, c.directories), c.expected);
    StopCommandTrace();
    EXPECT_EQ(FileCommands("exists").size(), c.existsAsked);

    CFilePath path(name);
    EXPECT_EQ(path.FindInDirectories(c.directories), !c.expected.empty());
    EXPECT_EQ(path, c.expected);
  }
}

// --- Listing ---------------------------------------------------------------------------------

TEST_F(CLocationsTest, GlobAppendsNativeMatchesAndPassesKindsOnlyWhenGiven) {
  MakeDirectories(TempPath("dir/sub.txt"));
  WriteFile(TempPath("dir/a.txt"), "a");
  WriteFile(TempPath("dir/b.txt"), "b");
  WriteFile(TempPath("dir/c.log"), "c");
  const CFilePath directory(TempPath("dir"));

  TNameList names = {"kept"};
  Glob(names, "*.none", directory);
  EXPECT_EQ(Texts(names), TTexts{"kept"});

  const struct {
    const char* kinds;
    TWords words;
    std::set<std::string> matches;
  } cases[] = {
      {nullptr,
       {"glob", "-directory", directory, "--", "*.txt"},
       {Native("dir/a.txt"), Native("dir/b.txt"), Native("dir/sub.txt")}},
      {"f",
       {"glob", "-directory", directory, "-types", "f", "--", "*.txt"},
       {Native("dir/a.txt"), Native("dir/b.txt")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kinds ? c.kinds : "(no kinds)");
    names = {"kept"};
    m_Commands.clear();
    StartCommandTrace();
    Glob(names, "*.txt", directory, c.kinds);
    StopCommandTrace();
    EXPECT_EQ(CommandsNamed("glob"), std::vector<TWords>{c.words});
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "kept");
    EXPECT_EQ(std::set<std::string>(std::next(names.begin()), names.end()), c.matches);
    EXPECT_EQ(names.size(), c.matches.size() + 1);
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(CLocationsTest, ListingsOfWhatIsNotADirectoryAddNothing) {
  WriteFile(TempPath("plain"), "x");
  for (const std::string& path : {TempPath("plain"), TempPath("missing")}) {
    for (const bool recursive : {false, true}) {
      SCOPED_TRACE(path + (recursive ? " recursive" : ""));
      TNameList names = {"kept"};
      m_Commands.clear();
      StartCommandTrace();
      ListEntries(names, "*", path, recursive, "");
      CFilePath(path).Glob(names, "*");
      StopCommandTrace();
      EXPECT_EQ(Texts(names), TTexts{"kept"});
      EXPECT_TRUE(CommandsNamed("glob").empty());
    }
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(CLocationsTest, GlobOfAnEmptyDirectoryListsNothing) {
  // The engine would list the working directory for an empty directory word.
  WriteFile(TempPath("here.txt"), "x");
  Eval("cd {" + TempDir() + "}");
  TNameList names;
  Glob(names, "*", CFilePath(), nullptr);
  Glob(names, "*", CFilePath(), "f");
  EXPECT_TRUE(names.empty()) << Texts(names).front();
  EXPECT_TRUE(Errors().empty());
}

TEST_F(CLocationsTest, GlobLeavesOutAndReportsANameTheEncodingCannotCarry) {
  if (!OnPosix()) {
    GTEST_SKIP() << "Windows names are in the ANSI code page, where every byte is a character";
  }
  // Under UTF-8 the engine reads bad\xFF\xFE.txt as U+00FF U+00FE and gives back
  // bad\xC3\xBF\xC3\xBE.txt, a name of no entry here (or of another one), with kinds asked for
  // or not.
  const std::string saved = Eval("encoding system");
  Eval("encoding system utf-8");
  MakeDirectories(TempPath("dir/sub"));
  WriteFile(TempPath("dir/bad\xFF\xFE.txt"), "x");
  WriteFile(TempPath("dir/good\xC3\xA9.txt"), "y");
  WriteFile(TempPath("dir/plain.txt"), "z");
  const std::string good = TempPath("dir/good\xC3\xA9.txt");
  const std::string plain = TempPath("dir/plain.txt");
  const std::string sub = TempPath("dir/sub");
  const struct {
    const char* m_Kinds;
    const char* m_Pattern;
    TTexts m_Listed;
    std::size_t m_Reports;
  } cases[] = {
      {nullptr, "*", {good, plain, sub}, 1},
      {"f", "*", {good, plain}, 1},
      {"f l", "*.txt", {good, plain}, 1},
      {"d", "*", {sub}, 0},     // the lost entry is a file: not asked for
      {"f", "p*", {plain}, 0},  // nor matched
      {"f", "bad*", {}, 1},     // the only match is the one lost
      // A pattern the encoding cannot carry is refused, never matched as another name.
      {"f", "bad\xFF\xFE.txt", {}, 1},
      {nullptr, "bad\xFF*", {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.m_Kinds != nullptr ? c.m_Kinds : "no kinds") + ", " + c.m_Pattern);
    ClearMessages();
    TNameList names;
    Glob(names, c.m_Pattern, CFilePath(TempPath("dir")), c.m_Kinds);
    names.sort();
    EXPECT_EQ(Texts(names), c.m_Listed);
    ASSERT_EQ(Errors().size(), c.m_Reports);
    if (c.m_Reports != 0) {
      EXPECT_NE(Errors()[0].find("system encoding"), std::string::npos) << Errors()[0];
    }
  }
  // A recursive listing does not enter a directory of such a name, and says so.
  MakeDirectories(TempPath("dir/sub/odd\xFF"));
  WriteFile(TempPath("dir/sub/odd\xFF/inner.txt"), "w");
  ClearMessages();
  TNameList names;
  CFilePath(TempPath("dir/sub")).ListFiles(names, "*", true);
  Eval("encoding system " + saved);
  EXPECT_TRUE(names.empty()) << Texts(names).front();
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("cannot carry was left out"), std::string::npos) << Errors()[0];
}

TEST_F(CLocationsTest, ListingADirectoryThatCannotBeReadReportsItOnce) {
  MakeDirectories(TempPath("top/sub"));
  WriteFile(TempPath("top/f.txt"), "x");
  WriteFile(TempPath("top/sub/g.txt"), "y");
  const CFilePath top(TempPath("top"));
  // A pattern that matches nothing, and a file where a directory is expected, say nothing.
  TNameList names;
  Glob(names, "*.none", top, nullptr);
  Glob(names, "*", CFilePath(TempPath("top/f.txt")), "f");
  top.ListFiles(names, "*.none", true);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(Errors().empty()) << Errors().front();

  const struct {
    const char* m_Name;
    std::function<void(TNameList&)> m_List;
  } listings[] = {
      {"Glob", [&](TNameList& into) { Glob(into, "*", top, nullptr); }},
      {"Glob with kinds", [&](TNameList& into) { top.Glob(into, "*", "f"); }},
      {"recursive ListFiles", [&](TNameList& into) { top.ListFiles(into, "*", true); }},
  };
  for (const auto& listing : listings) {
    SCOPED_TRACE(listing.m_Name);
    ClearMessages();
    TNameList listed;
    {
      CDescriptorsTaken taken;
      if (!taken.IsTaken()) {
        GTEST_SKIP() << "the system has no limit of open files to exhaust";
      }
      listing.m_List(listed);
    }
    EXPECT_TRUE(listed.empty()) << listed.front();
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].rfind("Unable to list \"" + Native("top") + "\": ", 0), 0u)
        << Errors()[0];
  }
}

TEST_F(CLocationsTest, RecursiveListingsAreInDepthFirstPreOrder) {
  // top: f0, A/fa, A/AA/faa, B/fb, B/BB/fbb. Breadth-first would give the second level's
  // files before the third's.
  for (const char* directory : {"top/A/AA", "top/B/BB"}) {
    MakeDirectories(TempPath(directory));
  }
  for (const char* file : {"top/f0", "top/A/fa", "top/A/AA/faa", "top/B/fb", "top/B/BB/fbb"}) {
    WriteFile(TempPath(file), file);
  }
  SetVariable("testTop", TempPath("top"));
  const TTexts order = EvalList("glob -directory $::testTop -types d -tails *");
  ASSERT_EQ(order.size(), 2u);
  const std::string first = order[0];
  const std::string second = order[1];
  const auto filesOf = [this](const std::string& sub) {
    const std::string lower = sub == "A" ? "a" : "b";
    return TTexts{Native("top/" + sub + "/f" + lower),
                  Native("top/" + sub + "/" + sub + sub + "/f" + lower + lower)};
  };
  TTexts expected = {Native("top/f0")};
  for (const std::string& sub : {first, second}) {
    const TTexts files = filesOf(sub);
    expected.insert(expected.end(), files.begin(), files.end());
  }

  TNameList files;
  CFilePath(TempPath("top")).ListFiles(files, "*", true);
  EXPECT_EQ(Texts(files), expected);

  TNameList flat;
  ListFiles(flat, "*", TempPath("top"), false);
  EXPECT_EQ(Texts(flat), TTexts{Native("top/f0")});

  TNameList directories;
  ListDirectories(directories, "*", TempPath("top"), true);
  const TTexts expectedDirectories = {Native("top/" + first), Native("top/" + second),
                                      Native("top/" + first + "/" + first + first),
                                      Native("top/" + second + "/" + second + second)};
  EXPECT_EQ(Texts(directories), expectedDirectories);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(CLocationsTest, ListingsReportEveryEntryOutOfReachAtEveryDistanceFromTheLimit) {
  if (!OnPosix()) {
    GTEST_SKIP() << "needs names longer than the system takes, made step by step";
  }
  // ROOT/D.../D.../...: a chain of 200-byte directories with f.txt at every level, deep enough
  // to pass the longest name the system takes (4096 with its terminator on Linux). ROOT's own
  // name is lengthened one byte at a time over one period of the chain (201 bytes), so that
  // the limit falls at every place within a level once, whatever the temporary folder is
  // called: among them a directory whose name is exactly one byte short of the limit, whose
  // entries the engine cannot read at all. Made and removed one step at a time, each name
  // relative to the last.
  const std::size_t longest = 4096;
  const std::string segment(200, 'D');
  const std::size_t period = segment.size() + 1;
  const std::size_t first = TempDir().size() + 2;  // ROOT named by one byte
  const int levels = static_cast<int>((longest - first) / period) + 2;
  const fs::path start = fs::current_path();
  const auto walkDown = [&](const std::string& root) {
    fs::current_path(TempPath(root));
    for (int i = 0; i < levels; ++i) {
      fs::current_path(segment);
    }
  };
  std::string root = "r";
  fs::create_directory(TempPath(root));
  fs::current_path(TempPath(root));
  for (int i = 0; i <= levels; ++i) {
    WriteFile("f.txt", "x");
    if (i < levels) {
      fs::create_directory(segment);
      fs::current_path(segment);
    }
  }
  fs::current_path(start);

  for (std::size_t length = first; length < first + period; ++length) {
    const std::string renamed(length - TempDir().size() - 1, 'r');
    fs::rename(TempPath(root), TempPath(renamed));
    root = renamed;
    SCOPED_TRACE("root of " + std::to_string(length) + " bytes");
    // Every directory whose name the system takes is entered. Of its entries, f.txt is listed
    // when its whole name fits; each entry whose whole name does not is reported by name.
    std::string directory = TempPath(root);
    TNameList listed;
    std::set<std::string> reported;
    std::string deepest;  // the lowest directory a listing can be given
    for (int level = 0; level <= levels && directory.size() < longest; ++level) {
      deepest = directory;
      const std::string file = directory + "/f.txt";
      if (file.size() < longest) {
        listed.push_back(file);
      } else {
        reported.insert(file);
      }
      const std::string next = directory + "/" + segment;
      if (level < levels && next.size() >= longest) {
        reported.insert(next);
      }
      directory = next;
    }
    const auto reports = [&] {
      std::set<std::string> entries;
      for (const std::string& error : Errors()) {
        const std::size_t open = error.find('"');
        const std::size_t close = error.rfind("\": the name is longer than the system takes.");
        EXPECT_NE(close, std::string::npos) << error;
        if (open != std::string::npos && close != std::string::npos) {
          EXPECT_TRUE(entries.insert(error.substr(open + 1, close - open - 1)).second)
              << "reported twice: " << error;
        }
      }
      ClearMessages();
      return entries;
    };

    ClearMessages();
    TNameList files;
    ListFiles(files, "*.txt", TempPath(root), true);
    EXPECT_EQ(files, listed);
    EXPECT_EQ(reports(), reported);

    // A flat listing of the lowest directory reports what it holds out of reach just as well.
    TNameList flat;
    ListFiles(flat, "*.txt", deepest, false);
    std::set<std::string> reportedThere;
    for (const std::string& entry : reported) {
      if (entry.rfind(deepest + "/", 0) == 0) {
        reportedThere.insert(entry);
      }
    }
    EXPECT_EQ(flat.size(), deepest.size() + 6 < longest ? 1u : 0u);
    EXPECT_EQ(reports(), reportedThere);
    if (HasFailure()) {
      break;
    }
  }

  walkDown(root);
  for (int i = 0; i <= levels; ++i) {
    fs::remove("f.txt");
    if (i < levels) {
      fs::current_path("..");
      fs::remove(segment);
    }
  }
  fs::current_path(start);
}

TEST_F(CLocationsTest, EntryOfTheLongestNameWhoseWholeNameIsExactlyTheLimitIsReported) {
  if (!OnPosix()) {
    GTEST_SKIP() << "needs names longer than the system takes, made step by step";
  }
  // A directory of 3840 bytes holding an entry of the longest name an entry can have (255
  // bytes): its whole name is 4096 bytes, the longest the system takes on Linux counted with
  // its terminator, so one byte too long, while the directory's last possible entry is what
  // tells whether a listing has to look for such entries at all.
  const std::size_t longest = 4096;
  const std::size_t entryName = 255;
  const std::size_t length = longest - 1 - entryName;
  const std::string segment(200, 'D');
  if (TempDir().size() + 2 > length) {
    GTEST_SKIP() << "the temporary folder's name is too long";
  }
  // TempDir/r...r/D.../D...: the first name makes up what the 200-byte levels leave.
  const std::size_t rest = length - TempDir().size() - 1;
  const std::size_t levels = (rest - 1) / (segment.size() + 1);
  std::string directory = TempPath(std::string(rest - levels * (segment.size() + 1), 'r'));
  fs::create_directory(directory);
  for (std::size_t i = 0; i < levels; ++i) {
    directory += "/" + segment;
    fs::create_directory(directory);
  }
  ASSERT_EQ(directory.size(), length);
  const std::string name(entryName, 'N');
  const fs::path start = fs::current_path();
  fs::current_path(directory);
  WriteFile(name, "x");
  WriteFile("f.txt", "x");
  fs::current_path(start);

  ClearMessages();
  TNameList files;
  ListFiles(files, "*", directory, false);
  EXPECT_EQ(files, TNameList{directory + "/f.txt"});
  EXPECT_EQ(Errors(), std::vector<std::string>{"Unable to list \"" + directory + "/" + name +
                                               "\": the name is longer than the system takes.\n"});

  fs::current_path(directory);
  fs::remove(name);
  fs::current_path(start);
}

TEST_F(CLocationsTest, RecursiveListingsEnterEachDirectoryOnceThroughLinks) {
  if (!OnPosix()) {
    GTEST_SKIP() << "directory links";
  }
  // cycle/a/loop leads back to cycle; roads/b/road is a second road to roads/a. (Two trees,
  // so that a walk without the guard still ends and fails instead of running for hours.)
  for (const char* directory : {"cycle/a", "roads/a", "roads/b"}) {
    MakeDirectories(TempPath(directory));
  }
  WriteFile(TempPath("cycle/f0"), "0");
  WriteFile(TempPath("cycle/a/f1"), "1");
  WriteFile(TempPath("roads/a/f1"), "1");
  fs::create_directory_symlink(TempPath("cycle"), TempPath("cycle/a/loop"));
  fs::create_directory_symlink(TempPath("roads/a"), TempPath("roads/b/road"));

  const struct {
    std::string top;
    std::multiset<std::string> files;    // canonical
    std::multiset<std::string> entered;  // canonical
  } cases[] = {
      {"cycle",
       {TempPath("cycle/f0"), TempPath("cycle/a/f1")},
       {TempPath("cycle"), TempPath("cycle/a")}},
      // f1 is listed once, by whichever road the walk takes first.
      {"roads",
       {TempPath("roads/a/f1")},
       {TempPath("roads"), TempPath("roads/a"), TempPath("roads/b")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.top);
    TNameList files;
    m_Commands.clear();
    StartCommandTrace();
    ListFiles(files, "*", TempPath(c.top), true);
    StopCommandTrace();

    std::multiset<std::string> found;
    for (const std::string& file : files) {
      found.insert(fs::canonical(file).string());
    }
    EXPECT_EQ(found, c.files);

    // A directory is entered when its sub-directories are asked for ("-types d *").
    std::multiset<std::string> entered;
    for (const TWords& words : CommandsNamed("glob")) {
      if (words.size() == 7 && words[3] == "-types" && words[4] == "d" && words[6] == "*") {
        entered.insert(fs::canonical(words[2]).string());
      }
    }
    EXPECT_EQ(entered, c.entered);
  }
}

}  // namespace
