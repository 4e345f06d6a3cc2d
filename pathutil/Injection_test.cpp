// The injection matrix: every public operation that takes a path, a name, a pattern, a
// directory or a message text, called with words made to break a naive evaluator. For every
// operation and every word:
//   - nothing is evaluated: a trap command and a trapped variable never fire, no file PWNED
//     appears, and the command trace shows only the commands the operation is made of;
//   - the word reaches the file system as the exact name it spells: what the operation creates,
//     renames, copies, deletes or lists is compared with std::filesystem's view of the
//     directory. "~/tilde" is the one form that changes: a leading "~" is the home directory,
//     which the test points at the case's own directory.
// Each case runs in a fresh directory of its own, which is also the working directory.
//
// A word holding a NUL byte cannot be passed to the host whole: the path library refuses it,
// reporting the refusal, and the operations that take such a word name no file at all (the
// part before the NUL must stay untouched). What each kind of operation answers for it, and for
// a word the system encoding cannot carry, is shown by
// WordsTheHostCannotTakeAreAnsweredByTheKindOfOperation.

#include <gtest/gtest.h>
#include <tcl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "FilePath.h"
#include "FileSystem.h"
#include "Hexmor.h"
#include "HostTest.h"
#include "Locations.h"

namespace {

namespace fs = std::filesystem;

struct CWord {
  const char* m_Label;
  std::string m_Text;
  bool m_bPosixOnly;  // not a possible file name on Windows
};

// The words. Each is a whole relative name, so an option-like or tilde-like start is at the
// start of the argument the operation passes on.
const std::vector<CWord>& Words() {
  static const std::vector<CWord> words = {
      {"command substitution", "[exec touch PWNED]", false},
      {"trap command", "[Trap]", false},
      {"variable", "$::env(HOME)", true},
      {"trapped variable", "$trapvar", false},
      {"open brace", "{", false},
      {"close brace", "}", false},
      {"double quote", "\"", true},
      {"semicolon", "x;Trap", false},
      {"backslash", "back\\slash", true},
      {"line end", "line\nTrap", true},
      {"leading dash", "-force", false},
      {"embedded NUL", std::string("nul\0byte", 8), true},
      {"leading tilde", "~/tilde", false},
  };
  return words;
}

// One case: a word in a fresh directory that is the working and the home directory.
struct CCase {
  std::string m_Dir;   // absolute, forward slashes
  std::string m_Word;  // as the caller passes it

  bool IsTilde() const { return m_Word.rfind("~/", 0) == 0; }
  bool HasNul() const { return m_Word.find('\0') != std::string::npos; }
  // Whether `error` is the path library's refusal of a word holding a NUL byte.
  static bool IsRefusal(const std::string& error) {
    return error.find("holds a NUL byte") != std::string::npos;
  }
  // The part before a NUL: the name a C string would make of the word.
  std::string Truncated() const { return m_Word.c_str(); }
  // The name the word spells in the case's directory.
  std::string Name() const { return IsTilde() ? m_Word.substr(2) : m_Word; }
  std::string OnDisk() const { return m_Dir + "/" + Name(); }
  // What "file native" makes of the word.
  std::string Native() const { return IsTilde() ? Local(OnDisk()) : Local(m_Word); }
  // `base` joined with the word: a tilde word is absolute to the engine, so it replaces base.
  std::string Joined(const std::string& base) const {
    return IsTilde() ? Local(OnDisk()) : Local(base + "/" + m_Word);
  }
  // A path in the running system's native form (backslashes on Windows).
  static std::string Local(const std::string& path) {
    return fs::path(path).make_preferred().string();
  }
  // `name` resolved against the case's directory, in generic form, for comparisons.
  std::string Resolve(const std::string& name) const {
    const fs::path path(name);
    return (path.is_absolute() ? path : fs::path(m_Dir) / path).lexically_normal().generic_string();
  }
};

// The command as the trace names it: "file tail" for "file tail ..." and for the ensemble's
// "::tcl::file::tail ...", "info nameofexecutable" likewise, otherwise the first word.
std::string CommandKey(const std::vector<std::string>& words) {
  if (words.empty()) {
    return "";
  }
  const std::string& first = words[0];
  for (const char* ensemble : {"file", "info"}) {
    const std::string prefix = std::string("::tcl::") + ensemble + "::";
    if (first == ensemble) {
      return words.size() > 1 ? first + " " + words[1] : first;
    }
    if (first.rfind(prefix, 0) == 0) {
      std::string sub = first.substr(prefix.size());
      if (sub == "nativename") {
        sub = "native";
      } else if (sub == "rootname") {
        sub = "root";
      }
      return std::string(ensemble) + " " + sub;
    }
  }
  return first;
}

std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\0') {
      out += "\\0";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

struct COperation {
  const char* m_Name;
  std::set<std::string> m_Commands;  // the commands it may run
  bool m_bTakesCString;              // a const char* argument: no NUL can pass
  std::function<void(const CCase&)> m_Run;
  bool m_bSilent = true;  // reports nothing to the host, whatever the word
};

class CInjectionTest : public CHostTest {
 protected:
  void SetUp() override {
    CHostTest::SetUp();
    Tcl_Interp* interp = Host().GetInterp();
    const char* home = Tcl_GetVar2(interp, "env", "HOME", TCL_GLOBAL_ONLY);
    m_bHadHome = home != nullptr;
    m_SavedHome = home != nullptr ? home : "";
    // The traps: a command and a read-traced variable that each leave a mark when they run.
    Eval("proc Trap {args} { set ::pwned 1 }");
    Eval("set ::trapvar {}; trace add variable ::trapvar read Trap");
    const char* platform = Tcl_GetVar2(interp, "tcl_platform", "platform", TCL_GLOBAL_ONLY);
    m_bWindows = platform != nullptr && std::string(platform) == "windows";
  }

  void TearDown() override {
    Tcl_Interp* interp = Host().GetInterp();
    if (m_bHadHome) {
      Tcl_SetVar2(interp, "env", "HOME", m_SavedHome.c_str(), TCL_GLOBAL_ONLY);
    } else {
      Tcl_UnsetVar2(interp, "env", "HOME", TCL_GLOBAL_ONLY);
    }
    CHostTest::TearDown();
  }

  // Runs every operation with every word that applies; returns the number of cases run.
  // `bNulWords`: with the words holding a NUL byte as well.
  int RunMatrix(const std::vector<COperation>& operations, bool bNulWords = true) {
    int cases = 0;
    for (const COperation& operation : operations) {
      for (const CWord& word : Words()) {
        const bool nul = word.m_Text.find('\0') != std::string::npos;
        if (((operation.m_bTakesCString || !bNulWords) && nul) ||
            (word.m_bPosixOnly && m_bWindows)) {
          continue;
        }
        RunCase(operation, word);
        ++cases;
      }
    }
    // The size of the matrix, for the record: operations times the words that apply.
    std::printf("[ matrix   ] %d operations, %d cases\n", static_cast<int>(operations.size()),
                cases);
    RecordProperty("cases", cases);
    return cases;
  }

  void RunCase(const COperation& operation, const CWord& word) {
    SCOPED_TRACE(std::string(operation.m_Name) + " with the " + word.m_Label + " word");
    Tcl_Interp* interp = Host().GetInterp();
    CCase c{TempPath("case"), word.m_Text};
    fs::create_directory(c.m_Dir);
    ChangeTo(c.m_Dir);
    Tcl_SetVar2(interp, "env", "HOME", c.m_Dir.c_str(), TCL_GLOBAL_ONLY);
    Tcl_UnsetVar(interp, "::pwned", TCL_GLOBAL_ONLY);
    ClearMessages();
    m_Commands.clear();
    StartCommandTrace();

    operation.m_Run(c);

    StopCommandTrace();
    if (operation.m_bSilent) {
      // Silent but for the refusal of a word holding a NUL byte.
      for (const std::string& error : Errors()) {
        EXPECT_TRUE(c.HasNul() && CCase::IsRefusal(error)) << Printable(error);
      }
    }
    for (const auto& words : m_Commands) {
      std::string shown;
      for (const std::string& w : words) {
// GCC 12 at -O2 reports an overlap inside std::operator+(const char*, std::string&&) that
// cannot happen (GCC bug 105329, a false -Wrestrict); only this statement is exempted.
#if defined(__GNUC__) && !defined(__clang__)  // clang has no -Wrestrict
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
        shown += "{" + Printable(w) + "} ";
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
      }
      EXPECT_EQ(operation.m_Commands.count(CommandKey(words)), 1u) << "ran: " << shown;
    }
    EXPECT_EQ(Tcl_GetVar(interp, "::pwned", TCL_GLOBAL_ONLY), nullptr) << "a trap fired";
    EXPECT_FALSE(fs::exists(c.m_Dir + "/PWNED"));
    EXPECT_FALSE(fs::exists(TempPath("PWNED")));
    ChangeTo(TempDir());
    fs::remove_all(c.m_Dir);
  }

  // Sets the engine's (and so the process's) working directory, as the fixture does.
  static void ChangeTo(const std::string& directory) {
    Tcl_Obj* path = Tcl_NewStringObj(directory.c_str(), -1);
    Tcl_IncrRefCount(path);
    ASSERT_EQ(Tcl_FSChdir(path), 0) << directory;
    Tcl_DecrRefCount(path);
  }

  // The entries of `directory`, resolved, sorted.
  static std::vector<std::string> Entries(const std::string& directory, bool recursive) {
    std::vector<std::string> entries;
    std::error_code error;
    if (recursive) {
      for (const auto& entry : fs::recursive_directory_iterator(directory, error)) {
        entries.push_back(entry.path().lexically_normal().generic_string());
      }
    } else {
      for (const auto& entry : fs::directory_iterator(directory, error)) {
        entries.push_back(entry.path().lexically_normal().generic_string());
      }
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  std::vector<std::string> Resolved(const CCase& c, const TNameList& names) {
    std::vector<std::string> resolved;
    for (const std::string& name : names) {
      resolved.push_back(c.Resolve(name));
    }
    return resolved;
  }

  bool m_bWindows = false;

 private:
  bool m_bHadHome = false;
  std::string m_SavedHome;
};

// Creates the file `path` holding "abc"; the parent directory must exist.
void MakeFile(const std::string& path) {
  WriteFile(path, "abc");
}

void MakeDir(const std::string& path) {
  fs::create_directories(path);
}

// What a listing of the word's entries holds: `names`, or nothing for a word that names nothing.
std::vector<std::string> Listed(const CCase& c, std::vector<std::string> names) {
  return c.HasNul() ? std::vector<std::string>{} : names;
}

// `text` with every character that is special in a glob pattern escaped.
std::string GlobEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string("*?[]{}\\").find(c) != std::string::npos) {
      out += '\\';
    }
    out += c;
  }
  return out;
}

// A word whose name cannot exist (it holds a NUL) must not reach the disk cut short at the NUL:
// the case's directory may hold only `allowed`.
void ExpectNoTruncatedName(const CCase& c, const std::set<std::string>& allowed = {}) {
  for (const auto& entry : fs::directory_iterator(c.m_Dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(allowed.count(name) == 1) << "unexpected entry \"" << name << "\"";
  }
}

const std::set<std::string> kNative = {"file native"};

// ---- Path values: construction, decomposition and composition ----------------------------------

TEST_F(CInjectionTest, PathValuesHoldTheWordAsText) {
  using S = std::set<std::string>;
  const std::vector<COperation> operations = {
      {"CFilePath(string)", kNative, false,
       [](const CCase& c) { EXPECT_EQ(CFilePath(c.m_Word), c.Native()); }},
      {"CFilePath(const char*)", kNative, true,
       [](const CCase& c) { EXPECT_EQ(CFilePath(c.m_Word.c_str()), c.Native()); }},
      {"CFilePath(string, extension)", S{"file native", "file root"}, false,
       [](const CCase& c) { EXPECT_EQ(CFilePath(c.m_Word, "log"), c.Native() + ".log"); }},
      {"CFilePath(const char*, extension)", S{"file native", "file root"}, true,
       [](const CCase& c) { EXPECT_EQ(CFilePath(c.m_Word.c_str(), ".log"), c.Native() + ".log"); }},
      {"operator=(string)", kNative, false,
       [](const CCase& c) {
         CFilePath path;
         path = c.m_Word;
         EXPECT_EQ(path, c.Native());
       }},
      {"operator=(const char*)", kNative, true,
       [](const CCase& c) {
         CFilePath path;
         path = c.m_Word.c_str();
         EXPECT_EQ(path, c.Native());
       }},
      {"operator=(CFilePath)", kNative, false,
       [](const CCase& c) {
         CFilePath raw;
         raw.assign(c.m_Word);
         CFilePath path;
         path = raw;
         EXPECT_EQ(path, c.Native());
       }},
      {"GetDirectory", S{"file native", "file dirname"}, false,
       [](const CCase& c) {
         EXPECT_EQ(CFilePath(c.m_Word + "/inner.txt").GetDirectory(), c.Native());
       }},
      {"GetTail", S{"file native", "file tail"}, false,
       [](const CCase& c) { EXPECT_EQ(CFilePath(c.m_Word).GetTail(), c.Name()); }},
      {"GetRoot", S{"file native", "file root"}, false,
       [](const CCase& c) { EXPECT_EQ(CFilePath(c.m_Word + ".txt").GetRoot(), c.Native()); }},
      {"GetName", S{"file native", "file tail", "file root"}, false,
       [](const CCase& c) { EXPECT_EQ(CFilePath(c.m_Word + ".txt").GetName(), c.Name()); }},
      {"GetExtension", S{"file native", "file extension"}, false,
       [](const CCase& c) {
         // The word is the extension; "~/tilde" there is a directory part, so no extension.
         EXPECT_EQ(CFilePath("file." + c.m_Word).GetExtension(), c.IsTilde() ? "" : "." + c.m_Word);
       }},
      {"GetExtension(string)", S{"file native", "file extension"}, false,
       [](const CCase& c) {
         EXPECT_EQ(GetExtension("file." + c.m_Word), c.IsTilde() ? "" : "." + c.m_Word);
       }},
      {"GetJoinedPath", S{"file native", "file join"}, false,
       [](const CCase& c) {
         EXPECT_EQ(CFilePath("base").GetJoinedPath(c.m_Word), c.Joined("base"));
       }},
      {"Append", S{"file native", "file join"}, false,
       [](const CCase& c) {
         CFilePath path("base");
         EXPECT_EQ(path.Append(c.m_Word), c.Joined("base"));
       }},
      {"SetExtension", S{"file native", "file root"}, false,
       [](const CCase& c) {
         CFilePath path("name");
         path.SetExtension(c.m_Word);
         EXPECT_EQ(path, CCase::Local("name." + c.m_Word));
       }},
      {"ReplaceName", S{"file native", "file dirname", "file extension", "file join", "file root"},
       false,
       [](const CCase& c) {
         CFilePath path("dir/old.txt");
         path.ReplaceName(c.m_Word);
         EXPECT_EQ(path, c.Joined("dir") + ".txt");
       }},
      {"ReplaceTail", S{"file native", "file dirname", "file join"}, false,
       [](const CCase& c) {
         CFilePath path("dir/old.txt");
         path.ReplaceTail(c.m_Word);
         EXPECT_EQ(path, c.Joined("dir"));
       }},
      {"ReplaceDirectory", S{"file native", "file tail", "file join"}, false,
       [](const CCase& c) {
         CFilePath path("dir/file.txt");
         path.ReplaceDirectory(c.m_Word);
         EXPECT_EQ(path, CCase::Local(c.Native() + "/file.txt"));
       }},
      {"InsertDirectory", S{"file native", "file tail", "file dirname", "file join"}, false,
       [](const CCase& c) {
         CFilePath path("dir/file.txt");
         EXPECT_EQ(path.InsertDirectory(c.m_Word), CCase::Local(c.Joined("dir") + "/file.txt"));
       }},
  };
  EXPECT_GT(RunMatrix(operations, false), 0);
}

// ---- Words the host cannot take -----------------------------------------------------------------

// A word holding a NUL byte and a word with a byte the system encoding cannot carry (0xFF under
// UTF-8) are refused alike, each operation answering for them by its kind, beside a plain word
// that works: a value operation answers empty, a normalizing construction or assignment gives
// the empty path, an edit leaves the path as it was, a search finds nothing, each after one
// report; a composite edit refuses before its first step; a query answers false or -1, and
// reports only where it reports any failure. Nothing of a refused word reaches a file command,
// and no file named by part of it is answered for.
TEST_F(CInjectionTest, WordsTheHostCannotTakeAreAnsweredByTheKindOfOperation) {
  const std::string savedEncoding = Eval("encoding system");
  Eval("encoding system utf-8");
  const auto raw = [](const std::string& text) {
    CFilePath path;
    path.assign(text);
    return path;
  };
  const auto local = [](const std::string& path) { return CCase::Local(path); };
  struct CKind {
    const char* m_Label;
    std::string m_Word;
    const char* m_Refusal;  // what its report says; null for the plain word
  };
  const CKind kinds[] = {
      {"plain", "word", nullptr},
      {"NUL", std::string("zqx\0off", 7), "holds a NUL byte"},
      {"uncarried", "zqx\xFF", "cannot be carried unchanged in the system encoding"},
  };
  struct CRow {
    const char* m_Name;
    // The answer for the word; `plain` is what the plain word gives, `refused` what a refused
    // one does (written with the same rules for every kind that is refused).
    std::function<std::string(const std::string& word)> m_Run;
    std::function<std::string(const std::string& word)> m_Plain;
    std::string m_Refused;
    int m_RefusedReports;
    // A composite edit: for a refused word the engine runs no command at all (but the "list"
    // that asks the evaluator whether it takes a word beyond ASCII).
    bool m_bRefusedFirst = false;
  };
  const std::string dir = TempDir();
  const auto at = [&](const std::string& name) { return local(dir + "/" + name); };
  const std::vector<CRow> rows = {
      // Normalizing constructions and assignments.
      {"CFilePath(string)", [](const std::string& w) { return std::string(CFilePath(w)); },
       [&](const std::string& w) { return local(w); }, "", 1},
      {"operator=(string)",
       [](const std::string& w) {
         CFilePath path("old");
         path = w;
         return std::string(path);
       },
       [&](const std::string& w) { return local(w); }, "", 1},
      {"operator=(CFilePath)",
       [&](const std::string& w) {
         CFilePath path("old");
         path = raw(w);
         return std::string(path);
       },
       [&](const std::string& w) { return local(w); }, "", 1},
      // Value operations.
      {"GetTail", [&](const std::string& w) { return raw("d/" + w).GetTail(); },
       [](const std::string& w) { return w; }, "", 1},
      {"GetDirectory", [&](const std::string& w) { return raw(w + "/inner").GetDirectory(); },
       [&](const std::string& w) { return local(w); }, "", 1},
      {"GetName", [&](const std::string& w) { return raw(w + ".txt").GetName(); },
       [](const std::string& w) { return w; }, "", 1},
      {"GetExtension(string)", [](const std::string& w) { return GetExtension("f." + w); },
       [](const std::string& w) { return "." + w; }, "", 1},
      {"GetJoinedPath", [](const std::string& w) { return CFilePath("base").GetJoinedPath(w); },
       [&](const std::string& w) { return local("base/" + w); }, "", 1},
      {"GetAbsolutePath", [&](const std::string& w) { return raw(w).GetAbsolutePath(); },
       [this](const std::string& w) { return Eval("file join [pwd] " + w); }, "", 1},
      // Edits that hand on an unchanged path.
      {"Append", [](const std::string& w) { return std::string(CFilePath("base").Append(w)); },
       [&](const std::string& w) { return local("base/" + w); }, local("base"), 1},
      // Composite edits, on a path made without evaluating anything.
      {"ReplaceName",
       [&](const std::string& w) {
         CFilePath path = raw(local("d/old.txt"));
         path.ReplaceName(w);
         return std::string(path);
       },
       [&](const std::string& w) { return local("d/" + w + ".txt"); }, local("d/old.txt"), 1, true},
      {"ReplaceTail",
       [&](const std::string& w) {
         CFilePath path = raw(local("d/old.txt"));
         path.ReplaceTail(w);
         return std::string(path);
       },
       [&](const std::string& w) { return local("d/" + w); }, local("d/old.txt"), 1, true},
      {"ReplaceDirectory",
       [&](const std::string& w) {
         CFilePath path = raw(local("d/old.txt"));
         path.ReplaceDirectory(w);
         return std::string(path);
       },
       [&](const std::string& w) { return local(w + "/old.txt"); }, local("d/old.txt"), 1, true},
      {"InsertDirectory",
       [&](const std::string& w) {
         CFilePath path = raw(local("d/old.txt"));
         return std::string(path.InsertDirectory(w));
       },
       [&](const std::string& w) { return local("d/" + w + "/old.txt"); }, local("d/old.txt"), 1,
       true},
      {"ReplaceTail of a refused path",
       [&](const std::string& w) {
         CFilePath path = raw(w + "/old.txt");
         path.ReplaceTail("new");
         return path == w + "/old.txt" ? std::string("unchanged") : std::string(path);
       },
       [&](const std::string& w) { return local(w + "/new"); }, "unchanged", 1, true},
      // Searches: the word as the name, and as the directory to look in. The directory holds
      // "zqx/target", where a word cut short would lead.
      {"FindInDirectories (name)",
       [&](const std::string& w) { return FindInDirectories(w, {dir}); },
       [&](const std::string& w) { return at(w); }, "", 1},
      {"CFilePath::FindInDirectories (name)",
       [&](const std::string& w) {
         CFilePath path = raw(w);
         const bool found = path.FindInDirectories({dir});
         return std::string(found ? "found " : "not found ") + path;
       },
       [&](const std::string& w) { return "found " + at(w); }, "not found ", 1},
      {"FindInDirectories (directory)",
       [&](const std::string& w) { return FindInDirectories("target", {dir + "/" + w}); },
       [&](const std::string& w) { return at(w + "/target"); }, "", 1},
      // Listings of a directory the host cannot take (given as it is, not normalized), and
      // of a pattern it cannot take.
      {"Glob (directory)",
       [&](const std::string& w) {
         TNameList names;
         Glob(names, "*", raw(dir + "/" + w));
         return names.empty() ? std::string() : names.front();
       },
       [&](const std::string& w) { return at(w + "/target"); }, "", 1},
      {"Glob (pattern)",
       [&](const std::string& w) {
         TNameList names;
         Glob(names, w, raw(dir));
         return names.empty() ? std::string() : names.front();
       },
       [&](const std::string& w) { return at(w); }, "", 1},
      // Queries.
      {"IsAbsolute",
       [&](const std::string& w) { return raw(dir + "/" + w).IsAbsolute() ? "1" : "0"; },
       [](const std::string&) { return "1"; }, "0", 1},
      {"Exists", [&](const std::string& w) { return raw(dir + "/" + w).Exists() ? "1" : "0"; },
       [](const std::string&) { return "1"; }, "0", 0},
      {"IsDirectory",
       [&](const std::string& w) { return raw(dir + "/" + w).IsDirectory() ? "1" : "0"; },
       [](const std::string&) { return "1"; }, "0", 0},
      {"GetSize",
       [&](const std::string& w) {
         // A directory's size is the system's; only whether one was read shows here.
         return raw(dir + "/" + w + "/target").GetSize() == 3 ? "3" : "-1";
       },
       [](const std::string&) { return "3"; }, "-1", 0},
  };
  for (const CKind& kind : kinds) {
    // The plain word is a directory holding "target"; a word cut short would name "zqx", a
    // directory holding "target" as well.
    for (const std::string& name :
         {kind.m_Label == std::string("plain") ? kind.m_Word : std::string("zqx")}) {
      MakeDir(dir + "/" + name);
      MakeFile(dir + "/" + name + "/target");
    }
    for (const CRow& row : rows) {
      SCOPED_TRACE(std::string(row.m_Name) + " of the " + kind.m_Label + " word");
      ClearMessages();
      m_Commands.clear();
      StartCommandTrace();
      const std::string answer = row.m_Run(kind.m_Word);
      StopCommandTrace();
      if (kind.m_Refusal == nullptr) {
        EXPECT_EQ(answer, row.m_Plain(kind.m_Word));
        EXPECT_TRUE(Errors().empty()) << Errors()[0];
        continue;
      }
      EXPECT_EQ(answer, row.m_Refused);
      EXPECT_EQ(static_cast<int>(Errors().size()), row.m_RefusedReports);
      for (const std::string& error : Errors()) {
        EXPECT_NE(error.find(kind.m_Refusal), std::string::npos) << Printable(error);
      }
      for (const auto& words : m_Commands) {
        for (const std::string& w : words) {
          EXPECT_EQ(w.find("zqx"), std::string::npos) << "the word reached the engine: " << w;
        }
        if (row.m_bRefusedFirst) {
          EXPECT_EQ(words[0], "list") << "ran " << words[0] << " before refusing";
        }
      }
    }
  }
  Eval("encoding system " + savedEncoding);
}

// ---- Queries about the file a path names -------------------------------------------------------

TEST_F(CInjectionTest, QueriesAskAboutTheNamedFile) {
  // A word holding a NUL names nothing; the file named by the part before the NUL exists, so a
  // query that cut the word short would answer for it.
  const auto prepare = [](const CCase& c, bool directory) {
    const std::string target = c.HasNul() ? c.m_Dir + "/" + c.Truncated() : c.OnDisk();
    if (directory) {
      MakeDir(target);
    } else {
      MakeFile(target);
    }
  };
  const std::vector<COperation> operations = {
      {"Exists",
       {"file native", "file exists"},
       false,
       [&](const CCase& c) {
         prepare(c, false);
         EXPECT_EQ(CFilePath(c.m_Word).Exists(), !c.HasNul());
       }},
      {"IsFile",
       {"file native", "file isfile"},
       false,
       [&](const CCase& c) {
         prepare(c, false);
         EXPECT_EQ(CFilePath(c.m_Word).IsFile(), !c.HasNul());
       }},
      {"IsDirectory",
       {"file native", "file isdirectory"},
       false,
       [&](const CCase& c) {
         prepare(c, true);
         EXPECT_EQ(CFilePath(c.m_Word).IsDirectory(), !c.HasNul());
       }},
      {"GetSize",
       {"file native", "file size"},
       false,
       [&](const CCase& c) {
         prepare(c, false);
         EXPECT_EQ(CFilePath(c.m_Word).GetSize(), c.HasNul() ? -1 : 3);
       }},
  };
  EXPECT_GT(RunMatrix(operations), 0);
}

// ---- Changes to the file system ----------------------------------------------------------------

TEST_F(CInjectionTest, ChangesReachTheNamedFile) {
  const std::vector<COperation> operations = {
      {"MakeDirectory",
       {"file native", "file mkdir", "file isdirectory"},
       false,
       [](const CCase& c) {
         const bool made = CFilePath(c.m_Word).MakeDirectory();
         if (c.HasNul()) {
           EXPECT_FALSE(made);
           ExpectNoTruncatedName(c);
           return;
         }
         EXPECT_TRUE(made);
         EXPECT_TRUE(fs::is_directory(c.OnDisk()));
       }},
      {"RenameTo (source)",
       {"file native", "file rename"},
       false,
       [](const CCase& c) {
         MakeFile(c.HasNul() ? c.m_Dir + "/" + c.Truncated() : c.OnDisk());
         CFilePath target("plain");
         const bool renamed = CFilePath(c.m_Word).RenameTo(target);
         if (c.HasNul()) {
           EXPECT_FALSE(renamed);
           ExpectNoTruncatedName(c, {c.Truncated()});
           return;
         }
         EXPECT_TRUE(renamed);
         EXPECT_FALSE(fs::exists(c.OnDisk()));
         EXPECT_EQ(ReadFile(c.m_Dir + "/plain"), "abc");
       }},
      {"RenameTo (target)",
       {"file native", "file rename"},
       false,
       [](const CCase& c) {
         MakeFile(c.m_Dir + "/plain");
         CFilePath target(c.m_Word);
         const bool renamed = CFilePath("plain").RenameTo(target);
         if (c.HasNul()) {
           EXPECT_FALSE(renamed);
           ExpectNoTruncatedName(c, {"plain"});
           return;
         }
         EXPECT_TRUE(renamed);
         EXPECT_FALSE(fs::exists(c.m_Dir + "/plain"));
         EXPECT_EQ(ReadFile(c.OnDisk()), "abc");
       }},
      {"CopyIntoDirectory (directory)",
       {"file native", "file tail", "file join", "file copy"},
       false,
       [](const CCase& c) {
         MakeFile(c.m_Dir + "/plain");
         MakeDir(c.HasNul() ? c.m_Dir + "/" + c.Truncated() : c.OnDisk());
         const bool copied = CFilePath("plain").CopyIntoDirectory(CFilePath(c.m_Word));
         if (c.HasNul()) {
           EXPECT_FALSE(copied);
           EXPECT_FALSE(fs::exists(c.m_Dir + "/" + c.Truncated() + "/plain"));
           return;
         }
         EXPECT_TRUE(copied);
         EXPECT_EQ(ReadFile(c.OnDisk() + "/plain"), "abc");
         EXPECT_TRUE(fs::exists(c.m_Dir + "/plain"));
       }},
      {"CopyIntoDirectory (source)",
       {"file native", "file tail", "file join", "file copy"},
       false,
       [](const CCase& c) {
         MakeDir(c.m_Dir + "/into");
         MakeFile(c.HasNul() ? c.m_Dir + "/" + c.Truncated() : c.OnDisk());
         const bool copied = CFilePath(c.m_Word).CopyIntoDirectory(CFilePath("into"));
         if (c.HasNul()) {
           EXPECT_FALSE(copied);
           EXPECT_TRUE(fs::is_empty(c.m_Dir + "/into"));
           return;
         }
         EXPECT_TRUE(copied);
         EXPECT_EQ(ReadFile(c.m_Dir + "/into/" + CFilePath(c.m_Word).GetTail()), "abc");
         EXPECT_EQ(Entries(c.m_Dir + "/into", false).size(), 1u);
         EXPECT_TRUE(fs::exists(c.OnDisk()));
       }},
      {"DeletePath",
       {"file delete"},
       false,
       [](const CCase& c) {
         const std::string decoy = c.m_Dir + "/decoy";
         MakeFile(decoy);
         MakeFile(c.HasNul() ? c.m_Dir + "/" + c.Truncated() : c.OnDisk());
         const bool deleted = DeletePath(c.m_Word, false);
         EXPECT_TRUE(fs::exists(decoy));
         if (c.HasNul()) {
           EXPECT_FALSE(deleted);
           EXPECT_TRUE(fs::exists(c.m_Dir + "/" + c.Truncated()));
           return;
         }
         EXPECT_TRUE(deleted);
         EXPECT_FALSE(fs::exists(c.OnDisk()));
       }},
      {"Delete (force, a directory)",
       {"file native", "file delete"},
       false,
       [](const CCase& c) {
         const std::string decoy = c.m_Dir + "/decoy";
         MakeFile(decoy);
         const std::string target = c.HasNul() ? c.m_Dir + "/" + c.Truncated() : c.OnDisk();
         MakeDir(target);
         MakeFile(target + "/inside");
         const bool deleted = CFilePath(c.m_Word).Delete(true);
         EXPECT_TRUE(fs::exists(decoy));
         if (c.HasNul()) {
           // The refused word made the empty path, which names nothing to delete.
           EXPECT_TRUE(fs::exists(target + "/inside"));
           return;
         }
         EXPECT_TRUE(deleted);
         EXPECT_FALSE(fs::exists(target));
       }},
      {"DeleteFiles",
       {"file native", "file exists", "file delete"},
       false,
       [](const CCase& c) {
         const std::string decoy = c.m_Dir + "/decoy";
         MakeFile(decoy);
         MakeFile(c.HasNul() ? c.m_Dir + "/" + c.Truncated() : c.OnDisk());
         const bool deleted = DeleteFiles({c.m_Word});
         EXPECT_TRUE(fs::exists(decoy));
         if (c.HasNul()) {
           // The word names no file, so there is nothing to delete; the cut-short name stays.
           EXPECT_TRUE(deleted);
           EXPECT_TRUE(fs::exists(c.m_Dir + "/" + c.Truncated()));
           return;
         }
         EXPECT_TRUE(deleted);
         EXPECT_FALSE(fs::exists(c.OnDisk()));
       }},
      {"ChangeDirectory",
       {"file native", "file isdirectory", "pwd", "cd"},
       false,
       [this](const CCase& c) {
         MakeDir(c.HasNul() ? c.m_Dir + "/" + c.Truncated() : c.OnDisk());
         const std::string previous = CFilePath(c.m_Word).ChangeDirectory();
         const fs::path now = fs::current_path();
         ChangeTo(c.m_Dir);
         if (c.HasNul()) {
           // The refused word made the empty path, which changes to "." and so stays.
           EXPECT_TRUE(fs::equivalent(previous, c.m_Dir));
           ASSERT_EQ(Errors().size(), 1u);
           EXPECT_TRUE(CCase::IsRefusal(Errors()[0])) << Errors()[0];
           EXPECT_TRUE(fs::equivalent(now, c.m_Dir));
           return;
         }
         EXPECT_TRUE(Errors().empty());
         EXPECT_TRUE(fs::equivalent(previous, c.m_Dir));
         EXPECT_TRUE(fs::equivalent(now, c.OnDisk()));
       },
       false},
      {"WriteText",
       {"file native"},
       false,
       [this](const CCase& c) {
         CFilePath(c.m_Word).WriteText("written");
         if (c.HasNul()) {
           // No file can have this name; nothing is written under the part before the NUL.
           ExpectNoTruncatedName(c);
           ASSERT_EQ(Errors().size(), 2u);
           EXPECT_TRUE(CCase::IsRefusal(Errors()[0])) << Errors()[0];
           EXPECT_EQ(Errors()[1].rfind("ERROR: Unable to write to file \"", 0), 0u);
           return;
         }
         EXPECT_TRUE(Errors().empty());
         EXPECT_EQ(ReadFile(c.OnDisk()), "written");
         EXPECT_EQ(Entries(c.m_Dir, true), std::vector<std::string>{c.Resolve(c.OnDisk())});
       },
       false},
  };
  EXPECT_GT(RunMatrix(operations), 0);
}

// ---- Listings: the word as a directory and as a pattern ----------------------------------------

TEST_F(CInjectionTest, ListingsFindTheNamedEntries) {
  using S = std::set<std::string>;
  const S globbing = {"file native", "glob"};
  const S listing = {"file native", "file isdirectory", "glob"};

  // A directory named by the word holding a.txt and sub/b.txt. A word with a NUL names no
  // directory; the cut-short name holds the same, so a listing that reached it would show.
  const auto makeTree = [](const CCase& c) {
    const std::string top = c.HasNul() ? c.m_Dir + "/" + c.Truncated() : c.OnDisk();
    MakeDir(top + "/sub");
    MakeFile(top + "/a.txt");
    MakeFile(top + "/sub/b.txt");
    return c.Resolve(top);
  };
  // The directory "listing" holding a file named by the word (literally: a tilde is no home
  // inside a pattern) and a decoy.
  const auto makeListing = [](const CCase& c) {
    const std::string listingDir = c.m_Dir + "/listing";
    MakeDir(listingDir + (c.IsTilde() ? "/~" : ""));
    MakeFile(listingDir + "/decoy");
    if (!c.HasNul()) {
      MakeFile(listingDir + "/" + c.m_Word);
    }
    return listingDir;
  };

  const std::vector<COperation> operations = {
      {"Glob (directory)", globbing, false,
       [&](const CCase& c) {
         const std::string top = makeTree(c);
         TNameList names;
         Glob(names, "*.txt", CFilePath(c.m_Word));
         EXPECT_EQ(Resolved(c, names), Listed(c, {top + "/a.txt"}));
       }},
      {"CFilePath::Glob (directory)", S{"file native", "file isdirectory", "glob"}, false,
       [&](const CCase& c) {
         const std::string top = makeTree(c);
         TNameList names;
         CFilePath(c.m_Word).Glob(names, "*", "d");
         EXPECT_EQ(Resolved(c, names), Listed(c, {top + "/sub"}));
       }},
      {"ListFiles (directory, recursive)", listing, false,
       [&](const CCase& c) {
         const std::string top = makeTree(c);
         TNameList names;
         ListFiles(names, "*", c.m_Word, true);
         EXPECT_EQ(Resolved(c, names), Listed(c, {top + "/a.txt", top + "/sub/b.txt"}));
       }},
      {"ListDirectories (directory, recursive)", listing, false,
       [&](const CCase& c) {
         const std::string top = makeTree(c);
         TNameList names;
         CFilePath(c.m_Word).ListDirectories(names, "*", true);
         EXPECT_EQ(Resolved(c, names), Listed(c, {top + "/sub"}));
       }},
      {"Glob (pattern, escaped)", globbing, false,
       [&](const CCase& c) {
         const std::string listingDir = makeListing(c);
         TNameList names;
         Glob(names, GlobEscaped(c.m_Word), CFilePath(listingDir));
         EXPECT_EQ(Resolved(c, names), Listed(c, {c.Resolve(listingDir + "/" + c.m_Word)}));
       }},
      {"ListFiles (pattern, escaped)", listing, false,
       [&](const CCase& c) {
         const std::string listingDir = makeListing(c);
         TNameList names;
         ListFiles(names, GlobEscaped(c.m_Word), listingDir, false);
         EXPECT_EQ(Resolved(c, names), Listed(c, {c.Resolve(listingDir + "/" + c.m_Word)}));
       }},
      {"Glob (pattern as written)", globbing, false,
       [&](const CCase& c) {
         // Unescaped, the word is a glob pattern with its own meaning; whatever it matches is
         // an entry that exists, and nothing runs.
         const std::string listingDir = makeListing(c);
         TNameList names;
         Glob(names, c.m_Word, CFilePath(listingDir));
         for (const std::string& name : Resolved(c, names)) {
           EXPECT_TRUE(fs::exists(name)) << name;
         }
       }},
  };
  EXPECT_GT(RunMatrix(operations), 0);
}

// ---- Locations and relative paths --------------------------------------------------------------

TEST_F(CInjectionTest, LocationsKeepTheWordAsAnElement) {
  using S = std::set<std::string>;
  const S finding = {"file native",   "file dirname", "info nameofexecutable",
                     "file pathtype", "file join",    "file exists"};
  const S relative = {"file native", "file pathtype", "file split", "file join",
                      "GetProjectOption"};
  // The product directory is the case's directory (the same path for every case).
  Tcl_SetVar2(Host().GetInterp(), "::Hexmor::ProductDir", nullptr, TempPath("case").c_str(),
              TCL_GLOBAL_ONLY);

  const std::vector<COperation> operations = {
      {"FindInDirectories (name)", finding, false,
       [](const CCase& c) {
         MakeFile(c.HasNul() ? c.m_Dir + "/" + c.Truncated() : c.OnDisk());
         const std::string found = FindInDirectories(c.m_Word, {c.m_Dir});
         EXPECT_EQ(found, c.HasNul() ? "" : CCase::Local(c.OnDisk()));
       }},
      {"FindInDirectories (directory)", finding, false,
       [](const CCase& c) {
         const std::string top = c.HasNul() ? c.m_Dir + "/" + c.Truncated() : c.OnDisk();
         MakeDir(top);
         MakeFile(top + "/target");
         // A relative entry would be taken under the installation root; the tilde word is
         // absolute to the engine as it stands.
         const std::string entry = c.IsTilde() ? c.m_Word : c.m_Dir + "/" + c.m_Word;
         const std::string found = FindInDirectories("target", {entry});
         EXPECT_EQ(found, c.HasNul() ? "" : CCase::Local(c.OnDisk() + "/target"));
       }},
      {"GetRelativePath (path)", relative, false,
       [](const CCase& c) {
         const std::string path = c.IsTilde() ? c.m_Word + "/x" : c.m_Dir + "/" + c.m_Word + "/x";
         // A refused path is the empty path, which is no absolute one and stays as it is.
         EXPECT_EQ(GetRelativePath(path, c.m_Dir), c.HasNul() ? "" : c.Name() + "/x");
       }},
      {"GetRelativePath (base)", relative, false,
       [this](const CCase& c) {
         const std::string base = c.IsTilde() ? c.m_Word : c.m_Dir + "/" + c.m_Word;
         // A refused base is the empty base: the host's project directory, none here, is
         // asked for in its place, and the path stays as it is.
         EXPECT_EQ(GetRelativePath(c.m_Dir + "/x", base),
                   c.HasNul() ? CCase::Local(c.m_Dir + "/x") : "../x");
         for (const std::string& error : Errors()) {
           EXPECT_TRUE(c.HasNul() && CCase::IsRefusal(error)) << Printable(error);
         }
         EXPECT_EQ(Errors().size(), c.HasNul() ? 1u : 0u);
       },
       false},
      {"MakeInstallationRelative",
       S{"file native", "file pathtype", "file split", "file join", "AppInfo"}, false,
       [this](const CCase& c) {
         std::string path = c.IsTilde() ? c.m_Word + "/x" : c.m_Dir + "/" + c.m_Word + "/x";
         const bool made = MakeInstallationRelative(path, true);
         if (c.IsTilde()) {
           // The path is compared as given, so "~" is not the product directory's start: the
           // path stays absolute and is refused, with the one report.
           EXPECT_FALSE(made);
           EXPECT_EQ(Errors().size(), 1u);
           return;
         }
         if (c.HasNul()) {
           // A refused path is no absolute one: it stays as it is.
           EXPECT_FALSE(made);
           EXPECT_EQ(path, c.m_Dir + "/" + c.m_Word + "/x");
           for (const std::string& error : Errors()) {
             EXPECT_TRUE(CCase::IsRefusal(error)) << Printable(error);
           }
           return;
         }
         EXPECT_TRUE(made);
         EXPECT_EQ(path, CCase::Local(c.m_Word + "/x"));
         EXPECT_TRUE(Errors().empty());
       },
       false},
  };
  EXPECT_GT(RunMatrix(operations), 0);
}

// ---- Message texts
// -------------------------------------------------------------------------------

TEST_F(CInjectionTest, MessageTextsArriveAsSent) {
  const std::vector<COperation> operations = {
      {"CHexmor::SendMsg",
       {},
       true,
       [this](const CCase& c) {
         CHexmor::SendMsg(NHexmor::eMsgError, c.m_Word.c_str());
         EXPECT_EQ(m_Messages, (std::vector<std::pair<int, std::string>>{{2, c.m_Word}}));
       },
       false},
      {"Messaging::SendMsg",
       {"Messaging::SendMsg"},
       true,
       [this](const CCase& c) {
         // The script command given the word as one word of a command vector.
         Tcl_Obj* words[] = {Tcl_NewStringObj("Messaging::SendMsg", -1), Tcl_NewIntObj(1),
                             Tcl_NewStringObj(c.m_Word.data(), static_cast<int>(c.m_Word.size()))};
         for (Tcl_Obj* word : words) {
           Tcl_IncrRefCount(word);
         }
         EXPECT_EQ(Tcl_EvalObjv(Host().GetInterp(), 3, words, TCL_EVAL_GLOBAL), TCL_OK);
         for (Tcl_Obj* word : words) {
           Tcl_DecrRefCount(word);
         }
         EXPECT_EQ(m_Messages, (std::vector<std::pair<int, std::string>>{{1, c.m_Word}}));
       }},
  };
  EXPECT_GT(RunMatrix(operations), 0);
}

}  // namespace
