// Tests of CFilePath: construction and normalization, queries, edits and the free functions,
// run against a real host. Expectations are written in POSIX form and brought to the running
// system's native form through the host's own "file nativename", so they hold on Windows too.

#include "FilePath.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "HostTest.h"
#include "TclEval.h"

// Shown as text in failure messages, not as a container of characters.
void PrintTo(const CFilePath& path, std::ostream* out) {
  *out << '"' << static_cast<const std::string&>(path) << '"';
}

namespace {

// Text that the engine refuses to bring to native form on POSIX: the home of a user that
// does not exist.
const char kUnknownUser[] = "~nosuchuser";
const char kUnknownUserPath[] = "~nosuchuser/x";

// A CFilePath holding `text` exactly as given, without normalizing it.
CFilePath Raw(const std::string& text) {
  CFilePath path;
  path.assign(text);
  return path;
}

class CFilePathTest : public CHostTest {
 protected:
  // Evaluates `command` with `words` straight through the host, outside the code under test.
  // `ok` (when not null) gets whether it succeeded; the answer is the result or the error text.
  static std::string HostEval(const char* command, const std::vector<std::string>& words,
                              bool* ok = nullptr) {
    CTclEvalObj eval(command);
    for (const std::string& word : words) {
      eval.AddArgument(word);
    }
    const bool succeeded = eval.Evaluate(true);
    if (ok != nullptr) {
      *ok = succeeded;
    }
    return succeeded ? eval.GetResult()->GetStringValue() : eval.GetResult()->GetResultMessage();
  }

  // The host's native form of `path` ("" stays "").
  static std::string Native(const std::string& path) {
    if (path.empty()) {
      return path;
    }
    bool ok = false;
    std::string native = HostEval("file nativename", {path}, &ok);
    EXPECT_TRUE(ok) << native;
    return native;
  }

  // The engine's error text for `kUnknownUserPath`, or "" when this system accepts it.
  static std::string UnknownUserError() {
    bool ok = true;
    std::string message = HostEval("file nativename", {kUnknownUserPath}, &ok);
    return ok ? std::string() : message;
  }

  // The "file" commands evaluated since the trace started, each as its words after "file".
  std::vector<std::vector<std::string>> FileCommands() const {
    std::vector<std::vector<std::string>> commands = CommandsNamed("file");
    for (auto& words : commands) {
      words.erase(words.begin());
    }
    return commands;
  }
};

using TCommands = std::vector<std::vector<std::string>>;

TEST_F(CFilePathTest, ConstructionAndEveryAssignmentNormalize) {
  const std::string raw = "d//e/";
  const std::string native = Native(raw);
  ASSERT_NE(native, raw);

  EXPECT_EQ(CFilePath(raw.c_str()), native);
  EXPECT_EQ(CFilePath(raw), native);
  CFilePath path;
  path = raw;
  EXPECT_EQ(path, native);
  path = "x//y";
  EXPECT_EQ(path, Native("x/y"));
  path = Raw(raw);
  EXPECT_EQ(path, native);
  EXPECT_TRUE(m_Messages.empty());
}

TEST_F(CFilePathTest, CopyConstructionKeepsTextButAssignmentNormalizes) {
  const CFilePath raw = Raw("d//e/");
  const CFilePath copy(raw);
  EXPECT_EQ(copy, "d//e/");
  CFilePath assigned;
  assigned = raw;
  EXPECT_EQ(assigned, Native("d/e"));
}

TEST_F(CFilePathTest, EmptyPathNormalizesWithoutEvaluating) {
  StartCommandTrace();
  CFilePath none;
  CFilePath fromText("");
  CFilePath fromString{std::string()};
  fromText = "";
  fromString = none;
  none.Normalize();
  std::string empty;
  EXPECT_EQ(GetNativePath(empty), "");
  EXPECT_EQ(none, "");
  EXPECT_EQ(fromText, "");
  EXPECT_EQ(fromString, "");
  EXPECT_EQ(FileCommands(), TCommands{});
  EXPECT_TRUE(m_Messages.empty());

  // The trace does see a path that is not empty.
  CFilePath named("n");
  EXPECT_EQ(FileCommands(), (TCommands{{"native", "n"}}));
}

TEST_F(CFilePathTest, GetNativePathRewritesItsArgument) {
  std::string path = "d//e";
  EXPECT_EQ(GetNativePath(path), Native("d/e"));
  EXPECT_EQ(path, Native("d/e"));
}

TEST_F(CFilePathTest, FailedNormalizationLeavesPathEmptyAfterOneReport) {
  const std::string message = UnknownUserError();
  if (message.empty()) {
    GTEST_SKIP() << "this system accepts " << kUnknownUserPath;
  }
  struct {
    const char* name;
    std::function<CFilePath()> make;
  } cases[] = {
      {"text constructor", [] { return CFilePath(kUnknownUserPath); }},
      {"string constructor", [] { return CFilePath(std::string(kUnknownUserPath)); }},
      {"assignment from text",
       [] {
         CFilePath path("d");
         path = kUnknownUserPath;
         return path;
       }},
      {"assignment from string",
       [] {
         CFilePath path("d");
         path = std::string(kUnknownUserPath);
         return path;
       }},
      {"Normalize",
       [] {
         CFilePath path = Raw(kUnknownUserPath);
         path.Normalize();
         return path;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearMessages();
    EXPECT_EQ(c.make(), "");
    EXPECT_EQ(Errors(), std::vector<std::string>{message});
    EXPECT_EQ(m_Messages.size(), 1u);
  }

  ClearMessages();
  std::string text = kUnknownUserPath;
  EXPECT_EQ(GetNativePath(text), "");
  EXPECT_EQ(text, kUnknownUserPath);
  EXPECT_EQ(Errors(), std::vector<std::string>{message});
}

TEST_F(CFilePathTest, ValueOperations) {
  struct {
    const char* path;
    const char* operation;
    std::function<std::string(const CFilePath&)> run;
    const char* expected;  // POSIX form
  } cases[] = {
      {"/d/e/a.b.txt", "GetDirectory", &CFilePath::GetDirectory, "/d/e"},
      {"/d/e/a.b.txt", "GetTail", &CFilePath::GetTail, "a.b.txt"},
      {"/d/e/a.b.txt", "GetRoot", &CFilePath::GetRoot, "/d/e/a.b"},
      {"/d/e/a.b.txt", "GetName", &CFilePath::GetName, "a.b"},
      {"/d/e/a.b.txt", "GetExtension", &CFilePath::GetExtension, ".txt"},
      {"/d/e.x/noext", "GetExtension", &CFilePath::GetExtension, ""},
      {"/d/e.x/noext", "GetName", &CFilePath::GetName, "noext"},
      {"/", "GetDirectory", &CFilePath::GetDirectory, "/"},
      {"d/a.tar.gz", "free GetExtension",
       [](const CFilePath& p) { return GetExtension(std::string(p)); }, ".gz"},
      {"d", "GetJoinedPath(e)", [](const CFilePath& p) { return p.GetJoinedPath("e"); }, "d/e"},
      // Unlike Append, the other path goes to "file join" as it is.
      {"d", "GetJoinedPath(/e)", [](const CFilePath& p) { return p.GetJoinedPath("/e"); }, "/e"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " of " + c.path);
    const CFilePath path(c.path);
    EXPECT_EQ(c.run(path), Native(c.expected));
    EXPECT_EQ(path, Native(c.path));
  }
  EXPECT_TRUE(m_Messages.empty());
}

TEST_F(CFilePathTest, BareNameHasNoDirectoryButRemoveTailLeavesDot) {
  CFilePath path("c.txt");
  StartCommandTrace();
  EXPECT_EQ(path.GetDirectory(), "");
  // The "." is dropped before normalizing, so nothing is left to normalize.
  EXPECT_EQ(FileCommands(), (TCommands{{"dirname", "c.txt"}}));
  EXPECT_EQ(path.RemoveTail(), ".");
  EXPECT_TRUE(m_Messages.empty());
}

TEST_F(CFilePathTest, GetNameAppliesRootToTheTail) {
  const CFilePath path("/d.x/a.b.txt");
  StartCommandTrace();
  EXPECT_EQ(path.GetName(), "a.b");
  EXPECT_EQ(FileCommands(), (TCommands{{"tail", path}, {"root", "a.b.txt"}, {"native", "a.b"}}));
}

TEST_F(CFilePathTest, FailuresGiveNeutralValuesWithOneReportEach) {
  const std::string message = UnknownUserError();
  if (message.empty()) {
    GTEST_SKIP() << "this system accepts " << kUnknownUserPath;
  }
  struct {
    const char* what;
    const char* path;
    std::function<std::string(CFilePath&)> run;
    const char* result;
    const char* pathAfter;
  } cases[] = {
      // "file dirname" succeeds, "file native" of its value fails: the value stays.
      {"GetDirectory, native fails", kUnknownUserPath,
       [](CFilePath& p) { return p.GetDirectory(); }, kUnknownUser, kUnknownUserPath},
      // The command itself fails.
      {"GetDirectory", kUnknownUser, [](CFilePath& p) { return p.GetDirectory(); }, "",
       kUnknownUser},
      {"GetTail", kUnknownUser, [](CFilePath& p) { return p.GetTail(); }, "", kUnknownUser},
      {"GetName", kUnknownUser, [](CFilePath& p) { return p.GetName(); }, "", kUnknownUser},
      // A changing operation whose command fails leaves the path alone ...
      {"RemoveTail", kUnknownUser, [](CFilePath& p) { return std::string(p.RemoveTail()); },
       kUnknownUser, kUnknownUser},
      // ... and one whose normalization fails leaves it empty.
      {"RemoveTail, native fails", kUnknownUserPath,
       [](CFilePath& p) { return std::string(p.RemoveTail()); }, "", ""},
      {"Append, native fails", kUnknownUser,
       [](CFilePath& p) { return std::string(p.Append("y")); }, "", ""},
      {"SetExtension, native fails", kUnknownUserPath,
       [](CFilePath& p) {
         p.SetExtension("txt");
         return std::string(p);
       },
       "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CFilePath path = Raw(c.path);
    ClearMessages();
    StartCommandTrace();
    m_Commands.clear();
    EXPECT_EQ(c.run(path), c.result);
    EXPECT_EQ(path, c.pathAfter);
    EXPECT_EQ(Errors(), std::vector<std::string>{message});
    EXPECT_EQ(m_Messages.size(), 1u);
  }

  // GetName does not go on to "file root" once "file tail" has failed.
  const CFilePath name = Raw(kUnknownUser);
  m_Commands.clear();
  name.GetName();
  EXPECT_EQ(FileCommands(), (TCommands{{"tail", kUnknownUser}}));
}

// A join that fails leaves the path as it was, with the one report of the join: nothing is
// normalized after it. "file join" fails when a word cannot reach the engine unchanged: under
// UTF-8, 0xFF is no character.
TEST_F(CFilePathTest, AppendWhoseJoinFailsLeavesThePathAlone) {
  if (Eval("set ::tcl_platform(platform)") != "unix") {
    GTEST_SKIP() << "Windows names are in the ANSI code page, where every byte is a character";
  }
  const std::string saved = Eval("encoding system");
  Eval("encoding system utf-8");
  CFilePath path = Raw("d");
  ClearMessages();
  StartCommandTrace();
  m_Commands.clear();
  EXPECT_EQ(path.Append("bad\xFF"), "d");
  EXPECT_EQ(FileCommands(), TCommands{});
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("cannot be carried unchanged"), std::string::npos) << Errors()[0];
  Eval("encoding system " + saved);
}

TEST_F(CFilePathTest, AppendDropsOneLeadingSeparatorOnly) {
  const std::string expected = Native("d/x");
  for (const char* name : {"x", "/x", "\\x"}) {
    SCOPED_TRACE(name);
    CFilePath path("d");
    EXPECT_EQ(path.Append(name), expected);
    const CFilePath base("d");
    EXPECT_EQ(JoinPath(base, name), expected);
    EXPECT_EQ(JoinPath(base, std::string(name)), expected);
    EXPECT_EQ(base, "d");
  }

  CFilePath path("d");
  StartCommandTrace();
  path.Append("//x");
  const TCommands commands = FileCommands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands[0], (std::vector<std::string>{"join", "d", "/x"}));
  EXPECT_EQ(path, Native("/x"));
  EXPECT_TRUE(m_Messages.empty());
}

TEST_F(CFilePathTest, SetExtensionTakesItWithOrWithoutDot) {
  struct {
    const char* path;
    const char* extension;
    const char* expected;
  } cases[] = {
      {"/d.x/a.txt", "log", "/d.x/a.log"},
      {"/d.x/a.txt", ".log", "/d.x/a.log"},
      {"/d.x/a.txt", "", "/d.x/a"},
      {"/d.x/a", "log", "/d.x/a.log"},
      {"/d.x/a.tar.gz", "zip", "/d.x/a.tar.zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " + " + c.extension);
    CFilePath path(c.path);
    path.SetExtension(c.extension);
    EXPECT_EQ(path, Native(c.expected));
  }
}

TEST_F(CFilePathTest, ExtensionConstructors) {
  EXPECT_EQ(CFilePath("d/a.txt"), Native("d/a.txt"));
  EXPECT_EQ(CFilePath("d/a.txt", nullptr), Native("d/a.txt"));
  EXPECT_EQ(CFilePath("d/a.txt", ""), Native("d/a"));
  EXPECT_EQ(CFilePath("d/a.txt", "log"), Native("d/a.log"));
  EXPECT_EQ(CFilePath(std::string("d/a.txt"), std::string("")), Native("d/a"));
  EXPECT_EQ(CFilePath(std::string("d//a"), std::string(".log")), Native("d/a.log"));
}

TEST_F(CFilePathTest, CompositeEdits) {
  struct {
    const char* path;
    const char* edit;
    std::function<void(CFilePath&)> run;
    const char* expected;
  } cases[] = {
      {"/d/e/a.txt", "ReplaceName(b)", [](CFilePath& p) { p.ReplaceName("b"); }, "/d/e/b.txt"},
      {"/d/e/a.txt", "ReplaceName(b.log)", [](CFilePath& p) { p.ReplaceName("b.log"); },
       "/d/e/b.txt"},
      {"/d/e/a", "ReplaceName(b.log)", [](CFilePath& p) { p.ReplaceName("b.log"); }, "/d/e/b"},
      {"a.txt", "ReplaceName(b)", [](CFilePath& p) { p.ReplaceName("b"); }, "b.txt"},
      {"/d/e/a.txt", "ReplaceTail(b.log)", [](CFilePath& p) { p.ReplaceTail("b.log"); },
       "/d/e/b.log"},
      {"/d/e/a.txt", "ReplaceDirectory(/f/g)", [](CFilePath& p) { p.ReplaceDirectory("/f/g"); },
       "/f/g/a.txt"},
      {"/d/e/a.txt", "InsertDirectory(x/y)", [](CFilePath& p) { p.InsertDirectory("x/y"); },
       "/d/e/x/y/a.txt"},
      {"/d/e/a.txt", "RemoveParentDirectory", [](CFilePath& p) { p.RemoveParentDirectory(); },
       "/d/a.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.edit) + " on " + c.path);
    CFilePath path(c.path);
    c.run(path);
    EXPECT_EQ(path, Native(c.expected));
  }
  CFilePath path("/d/e/a.txt");
  EXPECT_EQ(&path.InsertDirectory("x"), &path);
  EXPECT_EQ(&path.RemoveParentDirectory(), &path);
  EXPECT_EQ(path, Native("/d/e/a.txt"));
  EXPECT_TRUE(m_Messages.empty());
}

TEST_F(CFilePathTest, PathTypes) {
  const CFilePath absolute(TempDir());
  EXPECT_TRUE(absolute.IsAbsolute());
  EXPECT_FALSE(absolute.IsRelative());
  // A single leading backslash is volume-relative on Windows and a plain name on POSIX:
  // not absolute on either.
  for (const char* text : {"d/e", "\\d"}) {
    SCOPED_TRACE(text);
    const CFilePath relative(text);
    EXPECT_FALSE(relative.IsAbsolute());
    EXPECT_TRUE(relative.IsRelative());
  }
  EXPECT_TRUE(m_Messages.empty());
}

TEST_F(CFilePathTest, FileQueries) {
  WriteFile(TempPath("f.txt"), "hello");
  bool ok = false;
  HostEval("file mtime", {TempPath("f.txt"), "1000000000"}, &ok);
  ASSERT_TRUE(ok);

  const CFilePath file(TempPath("f.txt"));
  EXPECT_TRUE(file.Exists());
  EXPECT_TRUE(file.IsFile());
  EXPECT_FALSE(file.IsDirectory());
  EXPECT_EQ(file.GetSize(), 5);
  EXPECT_EQ(file.GetModificationTime(), 1000000000);

  const CFilePath directory(TempDir());
  EXPECT_TRUE(directory.Exists());
  EXPECT_TRUE(directory.IsDirectory());
  EXPECT_FALSE(directory.IsFile());

  const CFilePath missing(TempPath("missing"));
  EXPECT_FALSE(missing.Exists());
  EXPECT_FALSE(missing.IsFile());
  EXPECT_FALSE(missing.IsDirectory());
  EXPECT_EQ(missing.GetSize(), -1);
  EXPECT_EQ(missing.GetModificationTime(), -1);
  EXPECT_TRUE(m_Messages.empty());
}

TEST_F(CFilePathTest, SizeThatALongCannotHoldIsAFailureNeverAWrongNumber) {
  // A sparse file of 3 GiB: one byte written at its end, so it takes no space. Its size does
  // not fit a long of 32 bits (both Windows targets), and does fit one of 64 bits (Linux).
  const long long size = 3LL << 30;
  const std::string name = TempPath("three-gib.bin");
  {
    std::ofstream out(name, std::ios::binary);
    ASSERT_TRUE(out.is_open());
    out.seekp(static_cast<std::streamoff>(size - 1));
    out.put('x');
    out.close();
    ASSERT_TRUE(out.good()) << "cannot write a sparse file of 3 GiB here";
  }
  ASSERT_EQ(HostEval("file size", {name}), std::to_string(size));

  const CFilePath file(name);
  if (sizeof(long) >= 8) {
    EXPECT_EQ(file.GetSize(), size);
    EXPECT_TRUE(m_Messages.empty());
  } else {
    EXPECT_EQ(file.GetSize(), -1);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find(std::to_string(size)), std::string::npos) << Errors()[0];
    EXPECT_NE(Errors()[0].find("three-gib.bin"), std::string::npos) << Errors()[0];
  }
  // A size that does fit is still read as it is.
  ClearMessages();
  WriteFile(TempPath("small.bin"), "12345");
  EXPECT_EQ(CFilePath(TempPath("small.bin")).GetSize(), 5);
  EXPECT_TRUE(m_Messages.empty());
}

// An answer of "file size" or "file mtime" that gives no long is -1 and reported for what it
// is: a number too wide for a long, or, from a "file" a script redefined, no integer at all.
TEST_F(CFilePathTest, NumericAnswerThatGivesNoLongIsReportedForWhatItIs) {
  WriteFile(TempPath("f.txt"), "x");
  const CFilePath file(TempPath("f.txt"));
  Eval("rename ::file ::RealFile");
  Eval(
      "proc ::file {sub args} {"
      " if {$sub in {size mtime}} { return $::answer };"
      " uplevel 1 [list ::RealFile $sub {*}$args] }");
  struct {
    const char* m_Answer;
    long m_Value;
    const char* m_Why;  // the report's end; null for none
  } const cases[] = {
      {"42", 42, nullptr},
      {"-7", -7, nullptr},
      {"99999999999999999999", -1, ", which a long cannot hold"},
      {"-99999999999999999999", -1, ", which a long cannot hold"},
      {"12abc", -1, ", which is no integer"},
      {"", -1, ", which is no integer"},
      {"-", -1, ", which is no integer"},
      {"0x10", -1, ", which is no integer"},
  };
  for (const auto& c : cases) {
    for (const char* command : {"size", "mtime"}) {
      SCOPED_TRACE(std::string(command) + " answering \"" + c.m_Answer + "\"");
      Eval(std::string("set ::answer {") + c.m_Answer + "}");
      ClearMessages();
      EXPECT_EQ(std::string(command) == "size" ? file.GetSize() : file.GetModificationTime(),
                c.m_Value);
      if (c.m_Why == nullptr) {
        EXPECT_TRUE(m_Messages.empty());
        continue;
      }
      ASSERT_EQ(Errors().size(), 1u);
      const std::string expected = std::string("\"file ") + command + "\" of \"" + file +
                                   "\" answered \"" + c.m_Answer + "\"" + c.m_Why;
      EXPECT_EQ(Errors()[0], expected);
    }
  }
  Eval("rename ::file {}");
  Eval("rename ::RealFile ::file");
}

TEST_F(CFilePathTest, PathTextIsPassedAsOneWordAndRunsNothing) {
  // Windows refuses a quote, a backslash (its separator), a colon (a stream name follows it)
  // and a line end in a file name; there the name holds every other character that Tcl would
  // act on, and its command sets the global variable without naming the global namespace.
  const bool onWindows = Eval("set ::tcl_platform(platform)") == "windows";
  const std::string name =
      onWindows ? "-n [set injected 1] $x {b} ; c" : "-n [set ::injected 1] $x {b} \"q\" ; c\\d\ne";
  {
    std::ofstream out(TempPath(name), std::ios::binary);
    if (!out.is_open()) {
      GTEST_SKIP() << "this file system refuses such a name";
    }
    out << "abc";
  }
  // The working directory is the test's directory, so the bare name finds the file.
  const CFilePath relative(name);
  EXPECT_EQ(relative, Native(name));
  EXPECT_TRUE(relative.Exists());
  EXPECT_TRUE(relative.IsFile());
  EXPECT_EQ(relative.GetSize(), 3);
  EXPECT_EQ(relative.GetTail(), Native(name));

  CFilePath joined(TempDir());
  joined.Append(name);
  EXPECT_EQ(joined.GetSize(), 3);
  EXPECT_EQ(joined.GetTail(), Native(name));

  EXPECT_EQ(Eval("info exists ::injected"), "0");
  EXPECT_TRUE(m_Messages.empty());
}

}  // namespace
