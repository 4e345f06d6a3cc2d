// libFuzzer target for the operations that reach the disk: per input a small tree is laid out
// in a fresh sandbox directory (names from a table and from the input; regular files,
// directories, links to files and to directories, dangling links, a link cycle, a link back to
// an ancestor), then a sequence of operations decoded from the input runs on it. After every
// operation a reference model written on std::filesystem checks
//   - the answer (which file a query reached, what a listing names, once each and in
//     depth-first pre-order, which failures are values and which are reported, and how often);
//   - the sandbox as it now lies on disk against the tree the model expects (what the
//     operation must create, replace or remove, and nothing else);
//   - that the witness file beside the sandbox is unchanged and nothing else appeared there;
//   - that the interpreter ran nothing but the "file" subcommands and host commands the
//     operations are made of.
// The same checks build without libFuzzer as a plain program that runs a corpus
// (SandboxCorpus.cpp), which is how they run on Windows.

#include <tcl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "FilePath.h"
#include "FileSystem.h"
#include "FuzzReport.h"
#include "FuzzTrace.h"
#include "Hexmor.h"
#include "HexmorHost.h"
#include "Locations.h"
#include "SandboxDeepChain.h"

namespace fs = std::filesystem;

namespace {

// Findings that belong to the logs' work on hostile conditions, fixed there; each flag, when
// true, keeps the target away from the case instead of failing on it (both are fixed, so false):
//   - under a UTF-8 locale a name whose bytes are not UTF-8 reaches another file (the bytes
//     are carried into the engine as Latin-1 and come out re-encoded). The fix refuses such a
//     word with a report. While this is true, such names are not laid out or used; once false,
//     they are, and every operation on one must change nothing, answer its failure value (a
//     delete may answer true) and report each refusal once, and a listing that meets one must
//     name it by its own bytes or leave it out with a report.
//   - a recursive listing silently leaves out entries whose absolute names are too long for
//     the system. The fix reports each such entry once. While this is true, no report is asked
//     for; once false, exactly one per entry out of reach in every directory a listing enters.
constexpr bool kUncarriedNamesUnrefused = false;
constexpr bool kLongNamesUnreported = false;
// A third, found with the first set false and fixed: a listing given a pattern the system
// encoding cannot carry answered nothing and said nothing (the refused evaluation read as "no
// match"). While this is true, an uncarried entry may be left out without a report.
constexpr bool kUncarriedEntriesLeftOutSilently = false;

CHexmorHost* g_pHost = nullptr;
bool g_Windows = false;

// The sandbox: ROOT holds the witness file, the product directory's stand-in and BOX, the tree
// the operations work on (made anew for every input), and DEEP, a chain of directories whose
// lowest names are longer than the system takes (made once). ROOT's absolute name has the same
// length on every machine, whatever the temporary folder is called (it lies in a folder of its
// own there, lengthened by padding): the length of the names the operations meet, and so where
// the deep chain passes the system's limit, is the same for every run of an input. It is chosen
// so that one directory of the chain is one byte short of the limit (the hardest place: the
// engine cannot read what that directory holds); SandboxDeepChainLonger moves the chain's top
// to every other place within one level. On Windows, where the system's limit is 260 bytes and
// there is no deep chain, it is short enough for the sandbox's trees.
constexpr std::size_t kRootLength = 472;
constexpr std::size_t kWindowsRootLength = 60;
fs::path g_Base;  // the folder of its own in the temporary folder, which holds ROOT
fs::path g_Root;
fs::path g_Box;
fs::path g_Deep;
fs::path g_StartDirectory;
fs::path g_InstallationRoot;  // the executable's directory's parent
const std::string kWitnessText = "the witness file: nothing may change it\n";

// What the host reported while an operation ran.
std::vector<std::string> g_Reports;

std::string g_Trail;  // the operations of this input so far, for the finding's report

[[noreturn]] void Fail(const std::string& what, const std::string& detail) {
  Finding("FAILED", what.c_str(), detail + "\n  after: " + g_Trail);
}

// ---- The command trace ---------------------------------------------------------------------

bool IsExpectedCommand(int objc, Tcl_Obj* const objv[]) {
  static const std::set<std::string> subcommands = {
      "native", "dirname", "tail",  "root",  "extension", "join", "split",  "pathtype",   "exists",
      "isfile", "size",    "mtime", "mkdir", "rename",    "copy", "delete", "isdirectory"};
  static const std::set<std::string> commands = {
      "::tcl::file::nativename", "::tcl::file::dirname", "::tcl::file::tail",
      "::tcl::file::rootname", "::tcl::file::extension", "::tcl::file::join", "::tcl::file::split",
      "::tcl::file::pathtype", "::tcl::file::exists", "::tcl::file::isfile", "::tcl::file::size",
      "::tcl::file::mtime", "::tcl::file::mkdir", "::tcl::file::rename", "::tcl::file::copy",
      "::tcl::file::delete", "::tcl::file::isdirectory",
      // The listings, the working directory, and the host's project and product directories.
      "glob", "pwd", "cd", "GetProjectOption", "AppInfo", "::tcl::info::nameofexecutable",
      // A failed change asks, with "list" on its own words, whether a word was refused.
      "list"};
  const std::string first = Tcl_GetString(objv[0]);
  if (first == "file") {
    return objc >= 2 && subcommands.count(Tcl_GetString(objv[1])) != 0;
  }
  if (first == "info") {  // the installation root asks for the executable's name
    return objc == 2 && std::string(Tcl_GetString(objv[1])) == "nameofexecutable";
  }
  return commands.count(first) != 0;
}

int TraceCommand(void*, Tcl_Interp*, int, const char*, Tcl_Command, int objc,
                 Tcl_Obj* const objv[]) {
  if (!IsExpectedCommand(objc, objv)) {
    Fail("unexpected command", QuoteWords(objc, objv));
  }
  return TCL_OK;
}

void RecordReport(NHexmor::TMsgType type, const char* text, const char*, const char*) {
  if (type == NHexmor::eMsgError) {
    g_Reports.push_back(text == nullptr ? "" : text);
  }
}

// Whether the system encoding carries `name` into the engine and back unchanged.
bool Carried(const std::string& name) {
  Tcl_DString utf;
  Tcl_DString back;
  Tcl_ExternalToUtfDString(nullptr, name.data(), static_cast<int>(name.size()), &utf);
  Tcl_UtfToExternalDString(nullptr, Tcl_DStringValue(&utf), Tcl_DStringLength(&utf), &back);
  const bool same = std::string(Tcl_DStringValue(&back), Tcl_DStringLength(&back)) == name;
  Tcl_DStringFree(&utf);
  Tcl_DStringFree(&back);
  return same;
}

// Whether a word the system encoding cannot carry is among `texts`, once that finding is fixed
// (before, such names are not laid out).
bool Uncarried(const std::vector<std::string>& texts) {
  if (kUncarriedNamesUnrefused)
    return false;
  for (const std::string& text : texts) {
    if (!Carried(text))
      return true;
  }
  return false;
}

// ---- Reading the input ---------------------------------------------------------------------

class CInput {
 public:
  CInput(const std::uint8_t* bytes, std::size_t size) : m_pBytes(bytes), m_Size(size) {}
  bool AtEnd() const { return m_Position >= m_Size; }
  unsigned Byte() { return AtEnd() ? 0 : m_pBytes[m_Position++]; }
  unsigned Pick(std::size_t count) {
    return count == 0 ? 0 : static_cast<unsigned>(Byte() % count);
  }
  std::string Bytes(std::size_t most) {
    const std::size_t length = std::min<std::size_t>(Byte() % (most + 1), m_Size - m_Position);
    std::string text(reinterpret_cast<const char*>(m_pBytes + m_Position), length);
    m_Position += length;
    return text;
  }

 private:
  const std::uint8_t* m_pBytes;
  std::size_t m_Size;
  std::size_t m_Position = 0;
};

// Names worth laying out: blanks, brackets, braces, '$', ';', a leading '-' or '~', non-ASCII
// text (UTF-8), bytes that are not UTF-8, and a long name.
const std::vector<std::string>& NameTable() {
  static const std::vector<std::string> names = {"plain.txt",
                                                 "a b.txt",
                                                 "[br].txt",
                                                 "{brace}",
                                                 "$dollar",
                                                 "semi;colon",
                                                 "-force",
                                                 "-dash.txt",
                                                 "~tilde",
                                                 "~",
                                                 "caf\xC3\xA9.txt",
                                                 "bad\xFF\xFE.txt",
                                                 "Lat\xE9",
                                                 "x.log",
                                                 "d",
                                                 "sub dir",
                                                 "q?",
                                                 "star*",
                                                 "back\\slash",
                                                 "quote\"",
                                                 "tab\tname",
                                                 "nl\nname",
                                                 std::string(200, 'L') + ".txt",
                                                 "Plain.txt",
                                                 "b"};
  return names;
}

// `text` made into a name this system can hold; none when the encoding would not carry it
// and that finding is still open.
std::optional<std::string> MakeName(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\0' ||
        (g_Windows &&
         (byte < 0x20 || byte >= 0x80 || std::string("<>:\"\\|?*").find(c) != std::string::npos))) {
      c = '_';
    }
  }
  if (g_Windows) {
    // Paths there are kept short of the system's 260 characters.
    if (text.size() > 32)
      text.resize(32);
    // Names that differ in letter case alone name one file there.
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    }
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) {
      text.pop_back();
    }
  }
  // A leading dot hides a name from the engine's "*" on POSIX; such names are left out.
  if (!text.empty() && text[0] == '.') {
    text[0] = '_';
  }
  if (text.empty()) {
    return std::nullopt;
  }
  if (kUncarriedNamesUnrefused && !Carried(text)) {
    return std::nullopt;
  }
  return text;
}

// ---- The model's view of the disk ----------------------------------------------------------

struct CNode {
  enum TKind { eFile, eDirectory, eLink } m_Kind = eFile;
  std::string m_Content;  // a file's bytes, a link's target
  int m_Mode = -1;        // permission bits; -1 when the model does not know them
  bool operator==(const CNode& other) const {
    return m_Kind == other.m_Kind && m_Content == other.m_Content &&
           (m_Mode == -1 || other.m_Mode == -1 || m_Mode == other.m_Mode);
  }
};
// Every entry under BOX by its path relative to BOX ("/"-separated), links not followed.
using TTree = std::map<std::string, CNode>;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TTree Scan() {
  TTree tree;
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(g_Box, error))) {
    return tree;
  }
  for (fs::recursive_directory_iterator it(g_Box, error), end; !error && it != end;
       it.increment(error)) {
    const fs::path& path = it->path();
    CNode node;
    const fs::file_status status = fs::symlink_status(path, error);
    if (fs::is_symlink(status)) {
      node.m_Kind = CNode::eLink;
      node.m_Content = fs::read_symlink(path, error).string();
    } else if (fs::is_directory(status)) {
      node.m_Kind = CNode::eDirectory;
    } else {
      node.m_Content = ReadAll(path);
    }
    if (!g_Windows && node.m_Kind != CNode::eLink) {
      node.m_Mode = static_cast<int>(status.permissions()) & 07777;
    }
    tree[path.lexically_relative(g_Box).generic_string()] = node;
  }
  if (error) {
    Fail("scanning the sandbox", error.message());
  }
  return tree;
}

std::string Describe(const TTree& tree, const std::string& key) {
  auto it = tree.find(key);
  if (it == tree.end()) {
    return "nothing";
  }
  const char* kinds[] = {"file", "directory", "link"};
  return std::string(kinds[it->second.m_Kind]) + " " + Quote(it->second.m_Content) + " mode " +
         std::to_string(it->second.m_Mode);
}

void ExpectTree(const char* what, const TTree& expected) {
  const TTree actual = Scan();
  std::string differences;
  std::set<std::string> keys;
  for (const auto& entry : expected)
    keys.insert(entry.first);
  for (const auto& entry : actual)
    keys.insert(entry.first);
  for (const std::string& key : keys) {
    auto want = expected.find(key);
    auto got = actual.find(key);
    if (want == expected.end() || got == actual.end() || !(want->second == got->second)) {
      differences += "\n  " + Quote(key) + ": expected " + Describe(expected, key) + ", found " +
                     Describe(actual, key);
    }
  }
  if (!differences.empty()) {
    Fail(std::string(what) + ": the sandbox differs from the model", differences);
  }
}

bool IsUnder(const std::string& key, const std::string& top) {
  return top.empty() || key == top || key.rfind(top + "/", 0) == 0;
}
void RemoveTree(TTree& tree, const std::string& top) {
  for (auto it = tree.begin(); it != tree.end();) {
    it = IsUnder(it->first, top) ? tree.erase(it) : std::next(it);
  }
}
void CopyTree(TTree& tree, const std::string& from, const std::string& to) {
  TTree copies;
  for (const auto& entry : tree) {
    if (IsUnder(entry.first, from)) {
      copies[to + entry.first.substr(from.size())] = entry.second;
    }
  }
  for (const auto& entry : copies)
    tree[entry.first] = entry.second;
}
std::string Join(const std::string& key, const std::string& name) {
  return key.empty() ? name : key + "/" + name;
}

// The working directory as the process has it; empty when it is gone.
fs::path CurrentDirectory() {
  std::error_code error;
  fs::path current = fs::current_path(error);
  return error ? fs::path() : current;
}

std::string Canonical(const fs::path& path);

// The working directory as the engine names it: the name "cd" was given, which may lead
// through links, as long as it still leads to where the process is.
fs::path g_EngineDirectory;
fs::path EngineDirectory() {
  const fs::path current = CurrentDirectory();
  if (!g_EngineDirectory.empty() && !current.empty() && Canonical(g_EngineDirectory) == current) {
    return g_EngineDirectory;
  }
  return current;
}

fs::path Absolute(const std::string& text) {
  const fs::path path(text);
  return (path.is_absolute() ? path : CurrentDirectory() / path).lexically_normal();
}

// The entry the text names, links in its directory part resolved and the last one not, as a
// key under BOX; none when it lies elsewhere.
std::optional<std::string> EntryKey(const fs::path& absolute) {
  std::error_code error;
  fs::path path = absolute;
  if (path.filename().empty()) {
    path = path.parent_path();
  }
  const fs::path parent = fs::weakly_canonical(path.parent_path(), error);
  const fs::path entry = path == g_Box ? g_Box : parent / path.filename();
  const std::string relative = entry.lexically_relative(g_Box).generic_string();
  if (relative.empty() || relative.rfind("..", 0) == 0) {
    return std::nullopt;
  }
  return relative == "." ? std::string() : relative;
}
std::optional<std::string> EntryKey(const std::string& text) {
  return EntryKey(Absolute(text));
}

// The entry a path reaches when its last element is followed through links too: what a file
// stream opens. None for a link cycle or a place outside BOX.
std::optional<std::string> ReachedKey(const std::string& text) {
  std::error_code error;
  fs::path path = Absolute(text);
  for (int hops = 0; hops < 40; ++hops) {
    const std::optional<std::string> key = EntryKey(path);
    if (!key) {
      return std::nullopt;
    }
    const fs::path entry = key->empty() ? g_Box : g_Box / fs::path(*key);
    if (!fs::is_symlink(fs::symlink_status(entry, error))) {
      return key;
    }
    const fs::path target = fs::read_symlink(entry, error);
    path = (target.is_absolute() ? target : entry.parent_path() / target).lexically_normal();
  }
  return std::nullopt;
}

fs::file_status Status(const std::string& text) {
  std::error_code error;
  return fs::status(Absolute(text), error);
}
fs::file_status LinkStatus(const std::string& text) {
  std::error_code error;
  return fs::symlink_status(Absolute(text), error);
}
bool Present(const fs::file_status& status) {
  return fs::exists(status);
}

// The engine's form of a path and the model's agree on the place they name.
bool SamePlace(const std::string& actual, const fs::path& expected) {
  return !actual.empty() && Absolute(actual) == expected.lexically_normal();
}

// ---- Glob patterns as the engine matches them ----------------------------------------------

bool MatchHere(const char* pattern, const char* name) {
  for (; *pattern != '\0'; ++pattern, ++name) {
    switch (*pattern) {
      case '*':
        for (const char* rest = name;; ++rest) {
          if (MatchHere(pattern + 1, rest))
            return true;
          if (*rest == '\0')
            return false;
        }
      case '?':
        if (*name == '\0')
          return false;
        break;
      case '[': {
        if (*name == '\0')
          return false;
        bool matched = false;
        ++pattern;
        while (*pattern != '\0' && *pattern != ']') {
          char low = *pattern == '\\' && pattern[1] != '\0' ? *++pattern : *pattern;
          char high = low;
          if (pattern[1] == '-' && pattern[2] != '\0' && pattern[2] != ']') {
            pattern += 2;
            high = *pattern == '\\' && pattern[1] != '\0' ? *++pattern : *pattern;
          }
          const auto c = static_cast<unsigned char>(*name);
          const auto a = static_cast<unsigned char>(std::min(low, high));
          const auto b = static_cast<unsigned char>(std::max(low, high));
          matched = matched || (c >= a && c <= b);
          ++pattern;
        }
        if (!matched || *pattern == '\0')
          return false;
        break;
      }
      case '\\':
        if (pattern[1] != '\0')
          ++pattern;
        [[fallthrough]];
      default:
        if (*pattern != *name)
          return false;
    }
  }
  return *name == '\0';
}

// A pattern's alternatives once its braces are expanded ("{a,b}c" is "ac" and "bc").
std::vector<std::string> ExpandBraces(const std::string& pattern) {
  std::size_t open = std::string::npos;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      ++i;
    } else if (pattern[i] == '{') {
      open = i;
      break;
    }
  }
  if (open == std::string::npos) {
    return {pattern};
  }
  std::vector<std::string> parts;
  std::size_t start = open + 1;
  int depth = 0;
  std::size_t close = std::string::npos;
  for (std::size_t i = open + 1; i < pattern.size() && close == std::string::npos; ++i) {
    if (pattern[i] == '\\') {
      ++i;
    } else if (pattern[i] == '{') {
      ++depth;
    } else if (pattern[i] == '}' && depth > 0) {
      --depth;
    } else if (pattern[i] == '}') {
      parts.push_back(pattern.substr(start, i - start));
      close = i;
    } else if (pattern[i] == ',' && depth == 0) {
      parts.push_back(pattern.substr(start, i - start));
      start = i + 1;
    }
  }
  if (close == std::string::npos) {
    return {};  // unmatched brace: the engine refuses the pattern
  }
  std::vector<std::string> out;
  for (const std::string& part : parts) {
    for (const std::string& rest :
         ExpandBraces(pattern.substr(0, open) + part + pattern.substr(close + 1))) {
      out.push_back(rest);
    }
  }
  return out;
}

bool Matches(const std::string& given, const std::string& name) {
  // Windows matches names regardless of letter case (the names there are in lower case).
  std::string pattern = given;
  if (g_Windows) {
    for (char& c : pattern) {
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    }
  }
  for (const std::string& alternative : ExpandBraces(pattern)) {
    if (MatchHere(alternative.c_str(), name.c_str()))
      return true;
  }
  return false;
}

// What a pattern needs to stand for `name` alone.
std::string Escaped(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (std::string("*?[]{}\\").find(c) != std::string::npos)
      out += '\\';
    out += c;
  }
  return out;
}

bool KindMatches(const std::string& kinds, const fs::path& entry) {
  if (kinds.empty())
    return true;
  std::error_code error;
  const fs::file_status status = fs::status(entry, error);
  return (kinds.find('f') != std::string::npos && fs::is_regular_file(status)) ||
         (kinds.find('d') != std::string::npos && fs::is_directory(status));
}

// The entries of one directory, in no particular order.
std::vector<std::string> EntryNames(const fs::path& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

std::string Canonical(const fs::path& path) {
  std::error_code error;
  const fs::path canonical = fs::canonical(path, error);
  return error ? std::string() : canonical.string();
}

std::string Normal(const std::string& text) {
  return fs::path(text).lexically_normal().generic_string();
}

// Entries a listing left out because the engine refused their names (once that is fixed).
std::size_t g_LeftOut = 0;
std::size_t g_UncarriedSeen = 0;  // entries met by a listing whose names cannot be carried

// The longest path the system opens (POSIX; the deep chain is made there only).
constexpr std::size_t kLongestPath = 4095;

// Checks `listed` from `position` on as the listing of `directory` (written `text`), in
// depth-first pre-order: first the directory's own matches, in any order, then the whole tree
// of each sub-directory the engine lists, one after the other; a directory reached again
// through a link is not entered again. Counts in `tooLong` the entries left out because their
// names are longer than the system takes.
void CheckListing(const std::vector<std::string>& listed, std::size_t& position,
                  const std::string& text, const std::string& pattern, const std::string& kinds,
                  bool recursive, std::set<std::string>& entered, std::size_t& tooLong) {
  const fs::path directory = Absolute(text);
  const std::string prefix = text == "." ? std::string() : text + "/";
  std::multiset<std::string> own;
  std::multiset<std::string> optional;  // names the engine may refuse, once that is fixed
  std::multiset<std::string> named;     // out of reach, but the engine may name them
  std::vector<std::string> subdirectories;
  for (const std::string& name : EntryNames(directory)) {
    const std::string written = Normal(prefix + name);
    // An entry whose whole name is longer than the system takes can be neither looked at nor
    // entered: it is reported, once, and may be listed only by its name (when the engine could
    // read the directory and was asked for no kind). The deep chain holds a file and a
    // directory at every level.
    if (written.size() > kLongestPath || Absolute(written).string().size() > kLongestPath) {
      ++tooLong;
      if (Matches(pattern, name))
        named.insert(written);
      continue;
    }
    const bool refusable = Uncarried({name});
    g_UncarriedSeen += refusable ? 1 : 0;
    if (Matches(pattern, name) && KindMatches(kinds, directory / name))
      (refusable ? optional : own).insert(written);
    if (!recursive)
      continue;
    if (refusable) {
      if (KindMatches("d", directory / name) && !kUncarriedEntriesLeftOutSilently)
        ++g_LeftOut;  // not entered
      continue;
    }
    if (KindMatches("d", directory / name))
      subdirectories.push_back(name);
  }
  // The own matches come first, in any order; a refusable name named by its own bytes counts
  // as listed, one not named as left out.
  std::multiset<std::string> missing = own;
  const std::size_t start = position;
  while (position < listed.size()) {
    const auto required = missing.find(listed[position]);
    const auto maybe = optional.find(listed[position]);
    const auto byName = named.find(listed[position]);
    if (required != missing.end()) {
      missing.erase(required);
    } else if (maybe != optional.end()) {
      optional.erase(maybe);
    } else if (byName != named.end()) {
      named.erase(byName);
    } else {
      break;
    }
    ++position;
  }
  if (!kUncarriedEntriesLeftOutSilently)
    g_LeftOut += optional.size();
  if (!missing.empty()) {
    position = start;
    std::string detail = "in " + Quote(text) + " expected";
    for (const std::string& name : own)
      detail.append(" ").append(Quote(name));
    detail += "; listed from entry " + std::to_string(position) + ":";
    for (std::size_t i = position; i < listed.size(); ++i)
      detail.append(" ").append(Quote(listed[i]));
    Fail("listing", detail);
  }
  if (!recursive)
    return;
  std::set<std::string> done;
  while (position < listed.size() && listed[position].rfind(prefix, 0) == 0) {
    const std::string rest = listed[position].substr(prefix.size());
    const std::string name = rest.substr(0, rest.find('/'));
    if (std::find(subdirectories.begin(), subdirectories.end(), name) == subdirectories.end() ||
        !done.insert(name).second) {
      Fail("listing", "entry " + Quote(listed[position]) + " out of its place in " + Quote(text));
    }
    if (!entered.insert(Canonical(directory / name)).second) {
      Fail("listing", "a directory entered twice: " + Quote(prefix + name));
    }
    CheckListing(listed, position, Normal(prefix + name), pattern, kinds, true, entered, tooLong);
  }
  // The sub-directories that gave nothing must have nothing to give.
  for (const std::string& name : subdirectories) {
    if (done.count(name) != 0 || !entered.insert(Canonical(directory / name)).second)
      continue;
    std::vector<std::string> none;
    std::size_t start = 0;
    CheckListing(none, start, Normal(prefix + name), pattern, kinds, true, entered, tooLong);
  }
}

void ExpectListing(const char* what, const TNameList& names, const std::string& written,
                   const std::string& pattern, const std::string& kinds, bool recursive,
                   std::size_t reports) {
  // Compared in one written form: separators as '/', no "." elements; a relative name must not
  // begin with '~', which every later operation would read as a home directory.
  std::vector<std::string> listed;
  for (const std::string& name : names) {
    if (!name.empty() && name[0] == '~') {
      Fail(what, "the entry " + Quote(name) + " reads as a home directory");
    }
    listed.push_back(Normal(name));
  }
  const std::string text = Normal(written);
  std::size_t position = 0;
  std::size_t tooLong = 0;
  g_LeftOut = 0;
  g_UncarriedSeen = 0;
  std::set<std::string> entered;
  if (fs::is_directory(Status(text))) {
    entered.insert(Canonical(Absolute(text)));
    CheckListing(listed, position, text, pattern, kinds, recursive, entered, tooLong);
  }
  if (position != listed.size()) {
    Fail(what,
         "entry " + Quote(listed[position]) + " does not belong in the listing of " + Quote(text));
  }
  const std::size_t expected = kLongNamesUnreported ? 0 : tooLong;
  // An entry whose name cannot be carried, left out, is reported; while such entries may be
  // left out silently, their report may come or not.
  const bool bMayReport = kUncarriedEntriesLeftOutSilently && g_UncarriedSeen != 0;
  if (g_LeftOut != 0 ? reports < expected + 1
      : bMayReport   ? reports < expected
                     : reports != expected) {
    std::string detail = std::to_string(reports) + " reports, expected " +
                         std::to_string(expected) + " (" + std::to_string(tooLong) +
                         " names too long) for " + Quote(text);
    for (const std::string& report : g_Reports)
      detail.append(": ").append(Quote(report));
    Fail(what, detail);
  }
}

// ---- Choosing arguments --------------------------------------------------------------------

struct CContext {
  CInput& m_Input;
  std::vector<std::string> m_Names;  // names for new entries
  const TTree* m_pTree = nullptr;    // the sandbox as it lies before the operation
};

// The text a caller would write for the entry `key`: absolute, or relative to the working
// directory when it lies under it (a first element that begins with '~' written behind "./",
// so that it is not read as a home directory).
std::string Written(CContext& context, const std::string& key) {
  const fs::path absolute = key.empty() ? g_Box : g_Box / fs::path(key);
  const fs::path current = CurrentDirectory();
  const unsigned form = context.m_Input.Pick(4);
  if (form >= 2 && !current.empty()) {
    const fs::path relative = absolute.lexically_relative(current);
    const std::string text = relative.generic_string();
    if (!text.empty() && text != "." && text.rfind("..", 0) != 0) {
      return (form == 3 || text[0] == '~' ? "./" : "") + text;
    }
  }
  return absolute.generic_string();
}

// An existing entry, the sandbox itself or a new name in one of its directories.
std::string ChooseKey(CContext& context) {
  const TTree& tree = *context.m_pTree;
  std::vector<std::string> keys = {""};
  for (const auto& entry : tree) {
    if (!g_Windows || entry.first.size() < 100)
      keys.push_back(entry.first);
  }
  const unsigned choice = context.m_Input.Pick(keys.size() + 4);
  if (choice < keys.size()) {
    return keys[choice];
  }
  std::vector<std::string> directories = {""};
  for (const auto& entry : tree) {
    if (entry.second.m_Kind == CNode::eDirectory && (!g_Windows || entry.first.size() < 100))
      directories.push_back(entry.first);
  }
  const std::string& parent = directories[context.m_Input.Pick(directories.size())];
  return Join(parent, context.m_Names[context.m_Input.Pick(context.m_Names.size())]);
}

std::string ChoosePath(CContext& context) {
  return Written(context, ChooseKey(context));
}

std::string ChoosePattern(CContext& context) {
  static const std::vector<std::string> patterns = {
      "*", "*.txt", "?*", "[a-z]*", "{p,s,-}*", "-*", "\\[*", "*\\$*", "~*", "*;*", "*L*"};
  const unsigned choice = context.m_Input.Pick(patterns.size() + 2);
  if (choice < patterns.size())
    return patterns[choice];
  const std::string& name = context.m_Names[context.m_Input.Pick(context.m_Names.size())];
  return choice == patterns.size() ? Escaped(name) : name;
}

// ---- The operations ------------------------------------------------------------------------

// `text` made into a path by one of the normalizing constructions and assignments, chosen by
// the text's length (not by the input, whose bytes keep their meaning), so that each of them
// runs on the sandbox's names. The sandbox's names hold no NUL byte, so the one from a C string
// sees the whole text.
CFilePath MakePath(const std::string& text) {
  switch (text.size() % 4) {
    case 0:
      return CFilePath(text);
    case 1:
      return CFilePath(text.c_str());
    case 2: {
      CFilePath path;
      path = text;
      return path;
    }
    default: {
      CFilePath given;
      given.assign(text);
      CFilePath path;
      path = given;
      return path;
    }
  }
}

void ExpectReports(const char* what, std::size_t expected, const std::string& text = {}) {
  if (g_Reports.size() != expected) {
    std::string detail =
        std::to_string(g_Reports.size()) + " reports, expected " + std::to_string(expected) + ":";
    for (const std::string& report : g_Reports)
      detail.append(" ").append(Quote(report));
    Fail(what, detail);
  }
  if (!text.empty() && expected == 1 && g_Reports[0] != text) {
    Fail(what, "reported " + Quote(g_Reports[0]) + ", expected " + Quote(text));
  }
}

void ExpectAnswer(const char* what, bool answer, bool expected, const std::string& detail) {
  if (answer != expected) {
    Fail(what, std::string("answered ") + (answer ? "true" : "false") + " for " + detail);
  }
}

// An operation that changes the disk: true or false as `expected` says (none: either), and the
// sandbox as `after` on true and unchanged on false.
void ExpectChange(const char* what, bool answer, std::optional<bool> expected, const TTree& before,
                  const TTree& after, const std::string& detail) {
  if (expected)
    ExpectAnswer(what, answer, *expected, detail);
  ExpectTree(what, answer ? after : before);
  ExpectReports(what, 0);
}

// The number of `texts` the system encoding cannot carry, once that finding is fixed.
std::size_t CountUncarried(const std::vector<std::string>& texts) {
  std::size_t count = 0;
  for (const std::string& text : texts) {
    count += Uncarried({text}) ? 1 : 0;
  }
  return count;
}

// An operation given such a word refuses it: nothing changes, and a `answer` given must be
// false. Each of `texts` is taken once, by a construction of a path or by the operation itself,
// and each refusal is reported once: as many refusals as `texts` holds uncarried words, and
// `extra` reports of the operation's own (what it reports for the empty path a refused
// construction gives). With `bExact` false, a word refused in every directory a listing looks
// in, at least one. True when that is the case to check.
bool CheckRefusal(const char* what, const std::vector<std::string>& texts, const TTree& before,
                  std::optional<bool> answer = std::nullopt, std::size_t extra = 0,
                  bool bExact = true) {
  const std::size_t refused = CountUncarried(texts);
  if (refused == 0)
    return false;
  ExpectTree(what, before);
  if (g_Reports.empty())
    Fail(what, "a word the system encoding cannot carry was not reported");
  if (bExact)
    ExpectReports(what, refused + extra);
  std::size_t refusals = 0;
  for (const std::string& report : g_Reports) {
    refusals +=
        report.find("cannot be carried unchanged in the system encoding") != std::string::npos;
  }
  if (refusals < (bExact ? refused : 1))
    Fail(what, std::to_string(refusals) + " reports of a refusal for " + std::to_string(refused) +
                   " refused words");
  if (answer && *answer)
    Fail(what, "answered true for a word the encoding cannot carry");
  return true;
}

// Windows neither deletes nor renames a directory that holds a process's working directory;
// the target does not ask it to.
bool HoldsWorkingDirectory(const std::string& text) {
  const std::optional<std::string> key = EntryKey(text);
  const std::optional<std::string> current = EntryKey(CurrentDirectory());
  return g_Windows && key && current && IsUnder(*current, *key);
}

bool IsRealDirectory(const TTree& tree, const std::string& key) {
  if (key.empty())
    return true;
  auto it = tree.find(key);
  return it != tree.end() && it->second.m_Kind == CNode::eDirectory;
}
bool IsEmptyDirectory(const TTree& tree, const std::string& key) {
  for (const auto& entry : tree) {
    if (entry.first != key && IsUnder(entry.first, key))
      return false;
  }
  return true;
}

void RunMakeDirectory(CContext& context, const TTree& before) {
  const std::string text = ChoosePath(context);
  g_Trail += " MakeDirectory(" + Quote(text) + ")";
  TTree after = before;
  std::optional<bool> expected;
  if (fs::is_directory(Status(text))) {
    expected = true;
  } else if (Present(LinkStatus(text))) {
    expected = false;  // a file, or a link that leads to no directory
  } else {
    // Missing parents are made below the first that exists, which must lead to a directory.
    fs::path missing = Absolute(text);
    std::vector<std::string> made;
    // The sandbox itself, when an earlier operation deleted it, is made anew too.
    while (!Present(LinkStatus(missing.string())) && missing != g_Box) {
      made.push_back(missing.filename().string());
      missing = missing.parent_path();
    }
    const bool boxMissing = missing == g_Box && !Present(LinkStatus(missing.string()));
    const std::optional<std::string> top =
        boxMissing ? std::optional<std::string>("") : ReachedKey(missing.string());
    expected = top.has_value() && (boxMissing || fs::is_directory(Status(missing.string())));
    std::string key = top.value_or("");
    for (auto name = made.rbegin(); name != made.rend(); ++name) {
      key = Join(key, *name);
      after[key] = CNode{CNode::eDirectory, "", -1};
    }
  }
  const bool answer = MakePath(text).MakeDirectory();
  if (CheckRefusal("MakeDirectory", {text}, before, answer))
    return;
  ExpectChange("MakeDirectory", answer, expected, before, after, Quote(text));
}

// Where "file rename" and "file copy" put `source` when given `target`: inside it when it is
// a directory.
// Whether the written `target` passes through the entry `key` on its way (a link it goes
// through, which the operation would then replace under its own feet).
bool PassesThrough(const std::string& target, const std::string& key) {
  if (key.empty())
    return false;
  std::error_code error;
  fs::path road;
  for (const fs::path& element : Absolute(target).parent_path()) {
    road /= element;
    if (fs::is_symlink(fs::symlink_status(road, error)) && EntryKey(road) == key)
      return true;
  }
  return false;
}

std::optional<std::string> Destination(const std::string& source, const std::string& target) {
  if (fs::is_directory(Status(target))) {
    return EntryKey(Absolute(target) / Absolute(source).filename());
  }
  return EntryKey(target);
}

// What a rename or copy of `source` (the entry `from`) to `target` (the entry `to`) meets.
struct CPlacement {
  bool m_bSourceIsDirectory;  // the source is a directory, not a link to one
  bool m_bTargetExists;       // something stands at the target already
  bool m_bParentIsDirectory;  // the target's parent is a directory
  std::string m_Place;        // where the entry lands: inside the target when it is a directory
};
CPlacement Placement(const TTree& before, const std::string& from, const std::string& to,
                     const std::string& source, const std::string& target) {
  CPlacement placement;
  placement.m_bSourceIsDirectory = IsRealDirectory(before, from);
  placement.m_bTargetExists = before.count(to) != 0 || to.empty();
  placement.m_bParentIsDirectory =
      fs::is_directory(Status((to.empty() ? g_Box : g_Box / fs::path(to)).parent_path().string()));
  placement.m_Place = fs::is_directory(Status(target))
                          ? target + "/" + Absolute(source).filename().string()
                          : target;
  return placement;
}

void RunRenameTo(CContext& context, const TTree& before) {
  const std::string source = ChoosePath(context);
  std::string target = ChoosePath(context);
  g_Trail += " RenameTo(" + Quote(source) + ", " + Quote(target) + ")";
  if (HoldsWorkingDirectory(source))
    return;
  const std::optional<std::string> from = EntryKey(source);
  const std::optional<std::string> to = Destination(source, target);
  TTree after = before;
  std::optional<bool> expected = false;
  if (from && to && Present(LinkStatus(source))) {
    const CPlacement placement = Placement(before, *from, *to, source, target);
    const bool sourceIsDirectory = placement.m_bSourceIsDirectory;
    const bool targetExists = placement.m_bTargetExists;
    const bool parentIsDirectory = placement.m_bParentIsDirectory;
    const std::string& place = placement.m_Place;
    if (*from == *to) {
      expected.reset();  // onto itself: nothing moves either way
    } else if (IsUnder(*to, *from) || !parentIsDirectory) {
      expected = false;
    } else if (targetExists && IsRealDirectory(before, *to) &&
               (!sourceIsDirectory || !IsEmptyDirectory(before, *to))) {
      expected = false;
    } else if (targetExists && sourceIsDirectory && !IsRealDirectory(before, *to)) {
      expected = false;
    } else {
      // Onto a link the road to the place goes through, the engine may refuse; when it
      // moves, it moves as anywhere else.
      expected = true;
      if (PassesThrough(place, *to))
        expected.reset();
      RemoveTree(after, *to);
      CopyTree(after, *from, *to);
      RemoveTree(after, *from);
    }
  }
  CFilePath targetPath(target);
  const bool answer = CFilePath(source).RenameTo(targetPath);
  if (CheckRefusal("RenameTo", {source, target}, before, answer))
    return;
  ExpectChange("RenameTo", answer, expected, before, after, Quote(source) + " " + Quote(target));
}

// The directories of the sandbox that hold an entry named `name`.
std::vector<std::string> Holders(const TTree& tree, const std::string& name) {
  std::vector<std::string> holders;
  for (const auto& entry : tree) {
    if (fs::path(entry.first).filename() == fs::path(name).filename()) {
      holders.push_back(fs::path(entry.first).parent_path().generic_string());
    }
  }
  return holders;
}

void RunCopyIntoDirectory(CContext& context, const TTree& before) {
  const std::string source = ChoosePath(context);
  // Often a directory that already holds an entry of the source's name.
  const std::vector<std::string> holders = Holders(before, source);
  const std::string directory =
      context.m_Input.Pick(2) == 0 && !holders.empty()
          ? Written(context, holders[context.m_Input.Pick(holders.size())])
          : ChoosePath(context);
  g_Trail += " CopyIntoDirectory(" + Quote(source) + ", " + Quote(directory) + ")";
  const std::optional<std::string> from = EntryKey(source);
  const std::string target = (Absolute(directory) / Absolute(source).filename()).generic_string();
  const std::optional<std::string> to = Destination(source, target);
  TTree after = before;
  std::optional<bool> expected = false;
  if (from && to && Present(LinkStatus(source)) && fs::is_directory(Status(directory))) {
    const CPlacement placement = Placement(before, *from, *to, source, target);
    const bool sourceIsDirectory = placement.m_bSourceIsDirectory;
    const bool targetExists = placement.m_bTargetExists;
    const bool parentIsDirectory = placement.m_bParentIsDirectory;
    const std::string& place = placement.m_Place;
    if (*from == *to) {
      expected.reset();  // a file onto itself
    } else if (PassesThrough(place, *to)) {
      expected = false;  // onto a link the road to its place goes through
    } else if (IsUnder(*to, *from) || !parentIsDirectory) {
      expected = false;  // a directory into its own tree
    } else if (targetExists && (sourceIsDirectory || IsRealDirectory(before, *to))) {
      expected = false;
    } else {
      expected = true;
      RemoveTree(after, *to);
      CopyTree(after, *from, *to);
    }
  }
  const bool answer = CFilePath(source).CopyIntoDirectory(CFilePath(directory));
  if (CheckRefusal("CopyIntoDirectory", {source, directory}, before, answer))
    return;
  ExpectChange("CopyIntoDirectory", answer, expected, before, after,
               Quote(source) + " " + Quote(directory));
}

// What deleting `text` leaves; whether it must succeed.
bool PredictDelete(const std::string& text, bool force, TTree& tree) {
  const std::optional<std::string> key = EntryKey(text);
  if (!key || (!key->empty() && tree.count(*key) == 0)) {
    return true;  // nothing there: nothing to do
  }
  // A directory that holds the working directory is not deleted.
  const std::optional<std::string> current = EntryKey(CurrentDirectory());
  if (!CurrentDirectory().empty() && current && IsRealDirectory(tree, *key) &&
      IsUnder(*current, *key)) {
    return false;
  }
  if (IsRealDirectory(tree, *key) && !force && !IsEmptyDirectory(tree, *key)) {
    return false;
  }
  RemoveTree(tree, *key);
  return true;
}

void RunDelete(CContext& context, const TTree& before) {
  const std::string text = ChoosePath(context);
  const unsigned form = context.m_Input.Pick(4);
  const bool force = (form & 1) != 0;
  g_Trail += std::string(form >= 2 ? " Delete(" : " DeletePath(") + Quote(text) +
             (force ? ", force)" : ")");
  TTree after = before;
  const bool expected = PredictDelete(text, force, after);
  const bool answer = form >= 2 ? CFilePath(text).Delete(force) : DeletePath(text, force);
  if (CheckRefusal("DeletePath", {text}, before))
    return;  // a delete may answer true
  ExpectChange("DeletePath", answer, expected, before, after, Quote(text));
}

void RunDeleteFiles(CContext& context, const TTree& before) {
  TNameList names;
  const unsigned count = context.m_Input.Pick(4);
  TTree after = before;
  g_Trail += " DeleteFiles(";
  for (unsigned i = 0; i < count; ++i) {
    const std::string text = ChoosePath(context);
    g_Trail += Quote(text) + " ";
    names.push_back(text);
  }
  g_Trail += ")";
  // Each name in turn, when it leads to something that exists at that moment; a link that
  // leads nowhere is not deleted.
  std::size_t refused = 0;
  bool deleted = true;
  for (const std::string& text : names) {
    if (Uncarried({text})) {
      ++refused;  // refused, and so skipped like a name that does not exist, with one report
      continue;
    }
    const std::optional<std::string> key = EntryKey(text);
    const std::optional<std::string> reached = ReachedKey(text);
    const bool exists = key && reached && (key->empty() || after.count(*key) != 0) &&
                        (reached->empty() || after.count(*reached) != 0) && Present(Status(text));
    if (exists)
      deleted = PredictDelete(text, true, after) && deleted;
  }
  const bool answer = DeleteFiles(names);
  // A failed delete does not stop the walk: what the others deleted stays deleted.
  ExpectAnswer("DeleteFiles", answer, deleted, "the list");
  ExpectTree("DeleteFiles", after);
  ExpectReports("DeleteFiles", refused);
}

void RunChangeDirectory(CContext& context, const TTree& before) {
  const bool empty = context.m_Input.Pick(4) == 0;
  const std::string text = empty ? std::string() : ChoosePath(context);
  g_Trail += " ChangeDirectory(" + Quote(text) + ")";
  const fs::path previous = CurrentDirectory();
  const fs::path previousName = EngineDirectory();
  const bool isDirectory = empty || fs::is_directory(Status(text));
  const fs::path expectedDirectory =
      empty ? previous : fs::path(Canonical(Absolute(text.empty() ? "." : text)));
  const std::string answer = MakePath(text).ChangeDirectory();
  if (CheckRefusal("ChangeDirectory", {text}, before)) {
    // The refused text left the path empty, and an empty path changes to "." and answers the
    // working directory: nothing moves.
    if (CurrentDirectory() != previous) {
      Fail("ChangeDirectory", Quote(text) + " was refused but the working directory moved");
    }
    return;
  }
  ExpectTree("ChangeDirectory", before);
  if (!isDirectory) {
    ExpectReports("ChangeDirectory", 1, "Attempting to cd to a non-directory");
    if (!answer.empty() || CurrentDirectory() != previous) {
      Fail("ChangeDirectory", "a non-directory " + Quote(text) + " answered " + Quote(answer));
    }
    return;
  }
  if (previous.empty())
    return;  // the directory was deleted: what "pwd" says is the engine's
  ExpectReports("ChangeDirectory", 0);
  // The engine names the directory by the name "cd" was given or by the system's; either
  // way the answer must lead to where the process was.
  const bool named = fs::path(answer).lexically_normal() == previousName.lexically_normal() ||
                     Canonical(answer) == previous.string();
  if (!named || CurrentDirectory() != expectedDirectory) {
    Fail("ChangeDirectory", Quote(text) + " answered " + Quote(answer) + ", expected " +
                                Quote(previous.string()) + ", and went to " +
                                Quote(CurrentDirectory().string()));
  }
  if (!empty) {
    g_EngineDirectory = fs::path(text).is_absolute()
                            ? fs::path(text).lexically_normal()
                            : (previousName / fs::path(text)).lexically_normal();
  }
}

void RunWriteText(CContext& context, const TTree& before) {
  const std::string text = ChoosePath(context);
  const std::string contents = context.m_Input.Bytes(24);
  g_Trail += " WriteText(" + Quote(text) + ", " + Quote(contents) + ")";
  const CFilePath path = MakePath(text);
  TTree after = before;
  const std::optional<std::string> reached = ReachedKey(text);
  const fs::file_status status = Status(text);
  bool fails = false;
  if (!contents.empty()) {
    // The stream follows links to the file they lead to, and makes it there when it is
    // missing; it opens no directory and no name in a directory that does not exist.
    fails = !reached || fs::is_directory(status) ||
            (!Present(status) &&
             !IsRealDirectory(before, fs::path(*reached).parent_path().generic_string()));
    if (!fails) {
      // Text mode: on Windows every line end is written as CR LF.
      std::string written;
      for (char c : contents) {
        if (c == '\n' && g_Windows)
          written += '\r';
        written += c;
      }
      const auto old = before.find(*reached);
      after[*reached] = CNode{CNode::eFile, written, old == before.end() ? -1 : old->second.m_Mode};
    }
  }
  path.WriteText(contents);
  // The path's construction refuses the name already, whatever the contents; the empty path
  // it leaves cannot be written.
  if (CheckRefusal("WriteText", {text}, before, std::nullopt, contents.empty() ? 0 : 1))
    return;
  ExpectTree("WriteText", fails ? before : after);
  ExpectReports("WriteText", fails ? 1 : 0, "ERROR: Unable to write to file \"" + path + "\".\n");
}

void RunGrantEveryoneFullAccess(CContext& context, const TTree& before) {
  const std::string text = ChoosePath(context);
  g_Trail += " GrantEveryoneFullAccess(" + Quote(text) + ")";
  TTree after = before;
  const bool exists = Present(Status(text));
  const std::optional<std::string> reached = ReachedKey(text);
  if (exists && reached && !g_Windows && after.count(*reached) != 0) {
    after[*reached].m_Mode = (after[*reached].m_Mode & 07000) | 0777;
  }
  const bool answer = GrantEveryoneFullAccess(CFilePath(text).c_str());
  if (CheckRefusal("GrantEveryoneFullAccess", {text}, before, answer))
    return;
  ExpectChange("GrantEveryoneFullAccess", answer, exists, before, after, Quote(text));
}

long ModificationTime(const fs::path& path) {
  std::error_code error;
  const fs::file_time_type time = fs::last_write_time(path, error);
  if (error)
    return -1;
  const auto system = std::chrono::file_clock::to_sys(time);
  return static_cast<long>(
      std::chrono::floor<std::chrono::seconds>(system.time_since_epoch()).count());
}

void RunQueries(CContext& context, const TTree& before) {
  const std::string text = ChoosePath(context);
  g_Trail += " queries(" + Quote(text) + ")";
  const CFilePath path = MakePath(text);
  if (Uncarried({text})) {
    if (path.Exists() || path.IsFile() || path.IsDirectory() || path.GetSize() != -1 ||
        path.GetModificationTime() != -1) {
      Fail("queries", "a word the encoding cannot carry answered as a file: " + Quote(text));
    }
    CheckRefusal("queries", {text}, before);
    return;
  }
  const fs::file_status status = Status(text);
  ExpectAnswer("Exists", path.Exists(), Present(status), Quote(text));
  ExpectAnswer("IsFile", path.IsFile(), fs::is_regular_file(status), Quote(text));
  ExpectAnswer("IsDirectory", path.IsDirectory(), fs::is_directory(status), Quote(text));
  const long size = path.GetSize();
  std::error_code error;
  const long expectedSize = !Present(status) ? -1
                            : fs::is_regular_file(status)
                                ? static_cast<long>(fs::file_size(Absolute(text), error))
                                : size;  // a directory's size is the system's
  const long time = path.GetModificationTime();
  const long expectedTime = ModificationTime(Absolute(text));
  if (size != expectedSize || time != expectedTime) {
    Fail("GetSize/GetModificationTime",
         Quote(text) + " gave " + std::to_string(size) + " and " + std::to_string(time) +
             ", expected " + std::to_string(expectedSize) + " and " + std::to_string(expectedTime));
  }
  ExpectTree("queries", before);
  ExpectReports("queries", 0);
}

void RunListing(CContext& context, const TTree& before, bool deep) {
  const std::string text = deep ? g_Deep.generic_string() : ChoosePath(context);
  const std::string pattern = deep ? "*" : ChoosePattern(context);
  const bool recursive = deep || context.m_Input.Pick(2) == 0;
  static const std::vector<std::string> kindWords = {"f", "d", "", "f d"};
  const unsigned form = context.m_Input.Pick(6);
  std::string kinds = form < 2 ? "f" : form < 4 ? "d" : kindWords[context.m_Input.Pick(4)];
  g_Trail += " listing" + std::to_string(form) + "(" + Quote(text) + ", " + Quote(pattern) + ", " +
             (recursive ? "recursive" : "flat") + ", " + Quote(kinds) + ")";
  TNameList names = {"kept"};  // what the list held before stays, in front
  const CFilePath path = MakePath(text);
  switch (form) {
    case 0:
      path.ListFiles(names, pattern, recursive);
      break;
    case 1:
      ListFiles(names, pattern, text, recursive);
      break;
    case 2:
      path.ListDirectories(names, pattern, recursive);
      break;
    case 3:
      ListDirectories(names, pattern, text, recursive);
      break;
    case 4:
      path.ListEntries(names, pattern, recursive, kinds);
      break;
    default:
      ListEntries(names, pattern, text, recursive, kinds);
      break;
  }
  const std::size_t reports = g_Reports.size();
  if (names.empty() || names.front() != "kept")
    Fail("listing", "the list lost its entries");
  names.pop_front();
  // The free forms make a path of the text once more.
  if (CheckRefusal("listing", {text}, before, std::nullopt, form % 2)) {
    if (!names.empty())
      Fail("listing", "a refused directory listed " + Quote(names.front()));
    return;
  }
  // A pattern the encoding cannot carry is refused in every directory the listing looks in.
  if (fs::is_directory(Status(text)) &&
      CheckRefusal("listing", {pattern}, before, std::nullopt, 0, false)) {
    if (!names.empty())
      Fail("listing", "a refused pattern listed " + Quote(names.front()));
    return;
  }
  ExpectListing("listing", names, path, pattern, kinds, recursive, reports);
  if (!deep)
    ExpectTree("listing", before);
}

void RunGlob(CContext& context, const TTree& before) {
  const std::string text = ChoosePath(context);
  const std::string pattern = ChoosePattern(context);
  static const std::vector<std::string> kindWords = {"f", "d", "", "f d"};
  const unsigned form = context.m_Input.Pick(10);
  const bool member = form >= 5;
  const char* kinds = form % 5 == 4 ? nullptr : kindWords[form % 5].c_str();
  g_Trail += " Glob" + std::to_string(form) + "(" + Quote(text) + ", " + Quote(pattern) + ")";
  TNameList names;
  const CFilePath path = MakePath(text);
  if (Uncarried({text})) {
    Glob(names, pattern, path, kinds);
    CheckRefusal("Glob", {text}, before);
    if (!names.empty())
      Fail("Glob", "a refused directory listed " + Quote(names.front()));
    return;
  }
  if (member) {
    path.Glob(names, pattern, kinds);
  } else {
    Glob(names, pattern, path, kinds);
  }
  // A pattern the encoding cannot carry is refused wherever the engine is asked: the member
  // asks only of a directory, the free function of any path that names something.
  const bool asked = member ? fs::is_directory(Status(text))
                            : !path.empty() && path.find('\0') == std::string::npos;
  if (asked && CheckRefusal("Glob", {pattern}, before, std::nullopt, 0, false)) {
    if (!names.empty())
      Fail("Glob", "a refused pattern listed " + Quote(names.front()));
    return;
  }
  ExpectListing("Glob", names, path, pattern, kinds == nullptr ? "" : kinds, false,
                g_Reports.size());
  ExpectTree("Glob", before);
}

void RunFindInDirectories(CContext& context, const TTree& before) {
  std::string name = context.m_Names[context.m_Input.Pick(context.m_Names.size())];
  if (name[0] == '~')
    name = "./" + name;  // as a file, not a home directory
  TNameList directories;
  const unsigned count = context.m_Input.Pick(4);
  // At times every directory that holds the name, from one of them on, so that the first of
  // several must be found.
  std::vector<std::string> holding = Holders(before, name);
  if (holding.size() > 1 && context.m_Input.Pick(2) == 0) {
    std::rotate(holding.begin(), holding.begin() + context.m_Input.Pick(holding.size()),
                holding.end());
    for (const std::string& key : holding) {
      directories.push_back((key.empty() ? g_Box : g_Box / fs::path(key)).generic_string());
    }
  }
  for (unsigned i = 0; i < count; ++i) {
    // A relative directory is taken under the installation root, not the working directory.
    // Often a directory that holds the name, so that the first of several must be found.
    const unsigned form = context.m_Input.Pick(6);
    const std::vector<std::string> holders = Holders(before, name);
    const std::string directory =
        form == 0   ? "no such directory here"
        : form == 1 ? "bin"
        : form <= 3 && !holders.empty()
            ? Written(context, holders[context.m_Input.Pick(holders.size())])
            : ChoosePath(context);
    directories.push_back(directory);
  }
  g_Trail += " FindInDirectories(" + Quote(name) + ", " + std::to_string(count) + ")";
  // A name the encoding cannot carry is refused: nothing is found, after one report. A
  // directory it cannot carry holds nothing: the walk passes over it, after one report.
  std::string expected;
  std::size_t expectedReports = 0;
  if (Uncarried({name})) {
    expectedReports = 1;
  } else {
    for (const std::string& directory : directories) {
      if (Uncarried({directory})) {
        ++expectedReports;
        continue;
      }
      const fs::path candidate =
          (fs::path(directory).is_absolute() ? fs::path(directory)
                                             : g_InstallationRoot / fs::path(directory)) /
          fs::path(name);
      if (Present(Status(candidate.string()))) {
        expected = candidate.lexically_normal().string();
        break;
      }
    }
  }
  const bool member = context.m_Input.Pick(2) == 0;
  std::string answer;
  if (member) {
    // The name as the path holds it: a refused one made into a path by construction would be
    // the empty path, and the search would be for that.
    CFilePath path;
    path.assign(Uncarried({name}) ? name : std::string(CFilePath(name)));
    const bool found = path.FindInDirectories(directories);
    ExpectAnswer("FindInDirectories", found, !expected.empty(), Quote(name));
    answer = path;
  } else {
    answer = FindInDirectories(name, directories);
  }
  if (expected.empty() ? !answer.empty() : !SamePlace(answer, expected)) {
    Fail("FindInDirectories",
         Quote(name) + " found " + Quote(answer) + ", expected " + Quote(expected));
  }
  ExpectTree("FindInDirectories", before);
  ExpectReports("FindInDirectories", expectedReports);
}

void RunGetAbsolutePath(CContext& context, const TTree& before) {
  static const std::vector<std::string> extra = {".", "..", "./.", "x/.."};
  const unsigned choice = context.m_Input.Pick(8);
  const std::string text = choice < extra.size() ? extra[choice] : ChoosePath(context);
  g_Trail += " GetAbsolutePath(" + Quote(text) + ")";
  const fs::path current = CurrentDirectory().empty() ? fs::path() : EngineDirectory();
  const std::string answer = CFilePath(text).GetAbsolutePath();
  if (CheckRefusal("GetAbsolutePath", {text}, before))
    return;
  ExpectReports("GetAbsolutePath", 0);
  ExpectTree("GetAbsolutePath", before);
  if (current.empty())
    return;  // no working directory: what "pwd" says is the engine's
  std::string relative = text;
  if (relative.rfind("./", 0) == 0)
    relative.erase(0, 2);
  const fs::path expected = fs::path(text).is_absolute() ? fs::path(text) : current / relative;
  // The engine's own name for the working directory, or the system's.
  const bool joined =
      SamePlace(answer, expected) ||
      (!fs::path(text).is_absolute() && SamePlace(answer, CurrentDirectory() / relative));
  if (!joined || (fs::path(text).is_absolute() && answer != CFilePath(text))) {
    Fail("GetAbsolutePath",
         Quote(text) + " gave " + Quote(answer) + ", expected " + Quote(expected.string()));
  }
}

void RunLocations(const TTree& before) {
  g_Trail += " locations";
  const std::string working = GetWorkingDirectory();
  const std::string home = GetHomeDirectory();
  const std::string root = GetInstallationRoot();
  ExpectReports("locations", 0);
  ExpectTree("locations", before);
  const fs::path current = CurrentDirectory();
  if (!current.empty() && !SamePlace(working, current)) {
    Fail("GetWorkingDirectory", Quote(working) + ", expected " + Quote(current.string()));
  }
  const char* variable = std::getenv("HOME");
  const bool homeFound = variable != nullptr && *variable != '\0'
                             ? SamePlace(home, fs::path(variable))
                             : fs::is_directory(Status(home));
  if (!homeFound)
    Fail("GetHomeDirectory", Quote(home));
  if (!SamePlace(root, g_InstallationRoot)) {
    Fail("GetInstallationRoot", Quote(root) + ", expected " + Quote(g_InstallationRoot.string()));
  }
}

// An answer in relative form must not begin with '~', which every later path operation would
// read as a home directory.
void ExpectNoTilde(const char* what, const std::string& answer) {
  if (!answer.empty() && answer[0] == '~') {
    Fail(what, "the answer " + Quote(answer) + " reads as a home directory");
  }
}

void RunGetRelativePath(CContext& context, const TTree& before) {
  const unsigned form = context.m_Input.Pick(8);
  const std::string text = ChoosePath(context);
  const std::string base = form == 7 ? std::string() : ChoosePath(context);
  g_Trail += " GetRelativePath(" + Quote(text) + ", " + Quote(base) + ")";
  const CFilePath path = MakePath(text);
  const std::string answer =
      form % 2 == 0 ? path.GetRelativePath(base) : GetRelativePath(text, base);
  // The free form makes a path of the text once more.
  if (CheckRefusal("GetRelativePath", {text, base}, before, std::nullopt,
                   form % 2 == 1 && Uncarried({text}) ? 1 : 0))
    return;
  ExpectTree("GetRelativePath", before);
  if (!fs::path(text).is_absolute() || base.empty()) {
    ExpectReports("GetRelativePath", 0);
    if (answer != path)
      Fail("GetRelativePath", Quote(text) + " changed to " + Quote(answer));
  } else if (!fs::path(base).is_absolute()) {
    ExpectReports("GetRelativePath", 1, "GetRelativePath parameter not absolute");
    if (!answer.empty())
      Fail("GetRelativePath", "relative base answered " + Quote(answer));
  } else {
    ExpectReports("GetRelativePath", 0);
    const fs::path expected = fs::path(text).lexically_relative(base);
    if (fs::path(answer).lexically_normal() != expected.lexically_normal()) {
      Fail("GetRelativePath", Quote(text) + " against " + Quote(base) + " gave " + Quote(answer) +
                                  ", expected " + Quote(expected.string()));
    }
    ExpectNoTilde("GetRelativePath", answer);
  }
}

void RunMakeInstallationRelative(CContext& context, const TTree& before) {
  std::string text = context.m_Input.Pick(8) == 0 ? std::string() : ChoosePath(context);
  const bool report = context.m_Input.Pick(2) == 0;
  g_Trail += " MakeInstallationRelative(" + Quote(text) + ")";
  const std::string given = text;
  const bool answer = MakeInstallationRelative(text, report);
  if (CheckRefusal("MakeInstallationRelative", {given}, before, answer))
    return;
  ExpectTree("MakeInstallationRelative", before);
  ExpectReports("MakeInstallationRelative", 0);
  if (given.empty() || !fs::path(given).is_absolute()) {
    ExpectAnswer("MakeInstallationRelative", answer, given.empty(), Quote(given));
    if (text != given)
      Fail("MakeInstallationRelative", Quote(given) + " became " + Quote(text));
    return;
  }
  ExpectAnswer("MakeInstallationRelative", answer, true, Quote(given));
  const fs::path expected = fs::path(given).lexically_relative(g_Root);
  if (fs::path(text).lexically_normal() != expected.lexically_normal()) {
    Fail("MakeInstallationRelative",
         Quote(given) + " became " + Quote(text) + ", expected " + Quote(expected.string()));
  }
  ExpectNoTilde("MakeInstallationRelative", text);
}

// ---- Laying out the tree -------------------------------------------------------------------

void Create(const fs::path& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

bool Link(const fs::path& target, const fs::path& link, bool directory) {
  std::error_code error;
  if (directory) {
    fs::create_directory_symlink(target, link, error);
  } else {
    fs::create_symlink(target, link, error);
  }
  return !error;
}

void LayOut(CContext& context) {
  std::vector<fs::path> directories = {g_Box};
  std::vector<fs::path> files;
  const unsigned count = 2 + context.m_Input.Pick(12);
  for (unsigned i = 0; i < count && !context.m_Input.AtEnd(); ++i) {
    // Directories are laid out as often as files, so that trees have branches to list.
    const unsigned kind = context.m_Input.Pick(9);
    const fs::path& parent = directories[context.m_Input.Pick(directories.size())];
    const fs::path path = parent / context.m_Names[context.m_Input.Pick(context.m_Names.size())];
    std::error_code error;
    if (Present(fs::symlink_status(path, error)) || path.string().size() > (g_Windows ? 150 : 1000))
      continue;
    g_Trail +=
        " [" + std::to_string(kind) + " " + Quote(path.lexically_relative(g_Box).string()) + "]";
    switch (kind) {
      case 0:
      case 1:
      case 8:
        Create(path, context.m_Input.Bytes(12));
        files.push_back(path);
        break;
      case 2:
      case 7:
        fs::create_directory(path, error);
        directories.push_back(path);
        break;
      case 3:  // a link to a file, or to nothing yet
        Link(files.empty() ? parent / "missing" : files[context.m_Input.Pick(files.size())], path,
             false);
        break;
      case 4:  // a link to a directory, maybe one above it
        Link(directories[context.m_Input.Pick(directories.size())], path, true);
        break;
      case 5:  // a link that leads nowhere
        Link(g_Box / ("gone" + std::to_string(i)), path, false);
        break;
      case 6:  // two links that lead to each other
        if (Link(path.string() + "-2", path, false))
          Link(path, path.string() + "-2", false);
        break;
    }
  }
}

// A chain of directories with a file at every level, whose lowest names are longer than the
// system takes (made once, by steps relative to the working directory).
void MakeDeepChain() {
  std::error_code error;
  const std::string level(200, 'D');
  fs::create_directory(g_Deep, error);
  fs::current_path(g_Deep, error);
  for (int depth = 0; depth < 24 && !error; ++depth) {
    Create("f.txt", "deep");
    fs::create_directory(level, error);
    fs::current_path(level, error);
  }
  fs::current_path(g_StartDirectory, error);
}

// Moves the process and the engine to `directory` together: the engine keeps the name of its
// working directory, and one moved behind its back would go on answering the old name.
void MoveTo(const fs::path& directory) {
  Tcl_Obj* path = Tcl_NewStringObj(directory.generic_string().c_str(), -1);
  Tcl_IncrRefCount(path);
  if (Tcl_FSChdir(path) != 0) {
    std::error_code error;
    fs::current_path(directory, error);
  }
  Tcl_DecrRefCount(path);
}

// Removes the sandbox at exit; the deep chain is taken apart from its lowest level up.
void CleanUp() {
  std::error_code error;
  fs::current_path(g_StartDirectory, error);
  fs::remove_all(g_Box, error);
  if (fs::exists(g_Deep, error)) {
    fs::current_path(g_Deep, error);
    int depth = 0;
    while (!error && fs::is_directory(std::string(200, 'D'))) {
      fs::current_path(std::string(200, 'D'), error);
      ++depth;
    }
    for (; depth > 0; --depth) {
      fs::current_path("..", error);
      fs::remove_all(std::string(200, 'D'), error);
    }
    fs::current_path(g_StartDirectory, error);
  }
  fs::remove_all(g_Base, error);
}

// Makes ROOT: a folder of its own in the temporary folder, then padding folders until the
// absolute name is kRootLength bytes long.
void MakeRoot() {
  const fs::path temp = fs::canonical(fs::temp_directory_path());
  std::error_code error;
  for (unsigned attempt = 0;; ++attempt) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    g_Base = temp /
             ("sandbox-fuzz-" + std::to_string(stamp % 100000000) + "-" + std::to_string(attempt));
    if (fs::create_directory(g_Base, error))
      break;
  }
  g_Root = g_Base;
  // Each padding folder is one separator and up to 255 bytes; the last takes what is left.
  const std::size_t length = g_Windows ? kWindowsRootLength : kRootLength;
  std::size_t left = length - std::min(length, g_Root.string().size());
  if (left < 2) {
    fs::remove(g_Base, error);
    Fail("making the sandbox", "the temporary folder " + Quote(temp.string()) +
                                   " is too long for a root of " + std::to_string(length) +
                                   " bytes");
  }
  while (left > 0) {
    const std::size_t step = left > 256 ? 201 : left;
    g_Root /= std::string(step - 1, 'r');
    fs::create_directory(g_Root, error);
    left -= step;
  }
  if (g_Root.string().size() != length)
    Fail("making the sandbox",
         Quote(g_Root.string()) + " is not " + std::to_string(length) + " bytes long");
}

}  // namespace

void SandboxDeepChainLonger(std::size_t extra) {
  const fs::path renamed = g_Root / ("deep" + std::string(extra, '-'));
  std::error_code error;
  MoveTo(g_StartDirectory);
  fs::rename(g_Deep, renamed, error);
  if (error)
    Fail("moving the deep chain", error.message());
  g_Deep = renamed;
  fs::remove_all(g_Box, error);
  if (!fs::create_directory(g_Box, error))
    Fail("making the sandbox", error.message());
  MoveTo(g_Box);
  g_EngineDirectory = g_Box;
  const TTree before = Scan();
  // The form and kinds of RunListing: files (member form), directories (free form), entries of
  // any kind (free form; the engine may name an entry out of reach).
  const std::vector<std::vector<std::uint8_t>> forms = {{0}, {3}, {5, 2}};
  for (const std::vector<std::uint8_t>& form : forms) {
    CInput input(form.data(), form.size());
    CContext context{input, {}, &before};
    g_Reports.clear();
    g_Trail = "the deep chain's top at " + std::to_string(g_Deep.string().size()) + " bytes:";
    RunListing(context, before, true);
  }
  MoveTo(g_StartDirectory);
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  g_Windows = fs::path::preferred_separator == '\\';
  std::error_code ignored;
  if (*argc > 0) {
    g_InstallationRoot = fs::canonical((*argv)[0], ignored).parent_path().parent_path();
  }
  g_pHost = new CHexmorHost();
  CHexmor::RegisterListener(RecordReport, "fuzz", "", true);
  Tcl_CreateObjTrace(g_pHost->GetInterp(), 0, 0, TraceCommand, nullptr, nullptr);
  g_StartDirectory = fs::current_path();
  MakeRoot();
  g_Box = g_Root / "box";
  g_Deep = g_Root / "deep";
  Create(g_Root / "witness.txt", kWitnessText);
  if (!g_Windows)
    MakeDeepChain();
  // The product directory that MakeInstallationRelative asks the host for.
  Tcl_SetVar2(g_pHost->GetInterp(), "::Hexmor::ProductDir", nullptr,
              g_Root.generic_string().c_str(), TCL_GLOBAL_ONLY);
  std::atexit(CleanUp);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  CInput input(bytes, size);
  CContext context{input, {}};
  std::error_code error;
  MoveTo(g_StartDirectory);
  fs::remove_all(g_Box, error);
  if (!fs::create_directory(g_Box, error))
    Fail("making the sandbox", error.message());
  g_Trail.clear();

  // Names: some of the table's and some from the input.
  const unsigned fromTable = 3 + input.Pick(6);
  for (unsigned i = 0; i < fromTable; ++i) {
    if (auto name = MakeName(NameTable()[input.Pick(NameTable().size())])) {
      context.m_Names.push_back(*name);
    }
  }
  for (unsigned i = input.Pick(3); i > 0; --i) {
    if (auto name = MakeName(input.Bytes(40)))
      context.m_Names.push_back(*name);
  }
  if (context.m_Names.empty())
    context.m_Names.push_back("plain.txt");
  LayOut(context);
  MoveTo(g_Box);
  g_EngineDirectory = g_Box;

  const std::set<std::string> rootEntries = {"box", g_Deep.filename().string(), "witness.txt"};
  // Once the sandbox itself is deleted, the input ends.
  for (unsigned step = 0; step < 12 && !input.AtEnd() && fs::is_directory(g_Box, error); ++step) {
    const TTree before = Scan();
    context.m_pTree = &before;
    g_Reports.clear();
    const unsigned operation = input.Pick(20);
    switch (operation) {
      case 0:
        RunMakeDirectory(context, before);
        break;
      case 1:
        RunRenameTo(context, before);
        break;
      case 2:
        RunCopyIntoDirectory(context, before);
        break;
      case 3:
        RunDelete(context, before);
        break;
      case 4:
        RunDeleteFiles(context, before);
        break;
      case 5:
        RunChangeDirectory(context, before);
        break;
      case 6:
        RunWriteText(context, before);
        break;
      case 7:
        RunGrantEveryoneFullAccess(context, before);
        break;
      case 8:
      case 9:
        RunQueries(context, before);
        break;
      case 10:
      case 11:
        RunListing(context, before, false);
        break;
      case 12:
        RunGlob(context, before);
        break;
      case 13:
        RunFindInDirectories(context, before);
        break;
      case 14:
        RunGetAbsolutePath(context, before);
        break;
      case 15:
        RunGetRelativePath(context, before);
        break;
      case 16:
        RunMakeInstallationRelative(context, before);
        break;
      case 18:
        RunLocations(before);
        break;
      case 17:
        if (!g_Windows)
          RunListing(context, before, true);
        break;
      default:
        RunWriteText(context, before);
        break;
    }
    // Nothing outside the sandbox changes.
    if (ReadAll(g_Root / "witness.txt") != kWitnessText)
      Fail("the witness file changed", "");
    for (const std::string& name : EntryNames(g_Root)) {
      if (rootEntries.count(name) == 0)
        Fail("outside the sandbox", "a new entry " + Quote(name));
    }
  }
  MoveTo(g_StartDirectory);
  return 0;
}
