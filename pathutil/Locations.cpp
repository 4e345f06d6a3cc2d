// Locations, relative paths and listings. Every answer comes from Tcl commands evaluated
// through the host ("pwd", "file split", "file join", "glob", ...), except the process's
// working directory, which the per-OS layer reads. The only text work done here is dropping a
// leading "./" in GetAbsolutePath and comparing split elements in GetRelativePath.

#include "Locations.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Hexmor.h"
#include "HostCommand.h"
#include "NativeForm.h"
#include "Platform.h"
#include "ProductDirectory.h"
#include "TclEval.h"

namespace {

// The host's product directory, asked for until the host gives a non-empty answer and kept
// from then on for the module's lifetime.
std::string s_ProductDirectory;

// The size of the buffer the system's working directory is read into (MAX_PATH on Windows).
constexpr unsigned kWorkingDirectoryBuffer = 260;

void ReportFailure(CHostCommand& eval) {
  CHexmor::SendMsg(NHexmor::eMsgError, eval.GetResultMessage());
}

// A path holding `text` exactly, without the normalization that construction and assignment
// perform (assign() is the base class's).
CFilePath Unnormalized(const std::string& text) {
  CFilePath path;
  path.assign(text);
  return path;
}

// Evaluates `eval`, already set to "file split", on `path` and reads the elements. A failure
// is reported and answers false.
bool SplitInto(CHostCommand& eval, const std::string& path, std::vector<std::string>& elements) {
  eval.AddArgument(path);
  if (!eval.Evaluate(false)) {
    ReportFailure(eval);
    return false;
  }
  const int count = eval.GetNumElements();
  elements.reserve(count);
  for (int i = 0; i < count; ++i) {
    elements.push_back(eval.GetElementValue(static_cast<unsigned>(i)));
  }
  return true;
}

// What identifies a directory however it was reached: its canonical path, links resolved.
// When the system cannot resolve it, its text stands in.
std::string DirectoryIdentity(const std::string& directory) {
  std::error_code error;
  const std::filesystem::path canonical =
      std::filesystem::canonical(std::filesystem::path(directory), error);
  return error ? directory : canonical.string();
}

// The identity of `directory`, a sub-directory of the directory identified by `parent`. One
// that is not a link is the parent's canonical path with its own name added, which costs one
// look at the entry; only a link is resolved in full.
std::string SubdirectoryIdentity(const std::string& parent, const std::string& directory) {
  const std::filesystem::path path(directory);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  if (error || std::filesystem::is_symlink(status)) {
    return DirectoryIdentity(directory);
  }
  return (std::filesystem::path(parent) / path.filename()).string();
}

}  // namespace

// --- Locations ------------------------------------------------------------------------------

std::string GetInstallationRoot() {
  CHostCommand eval("file dirname [ file dirname [ info nameofexecutable ] ]");
  eval.Evaluate(false);
  return eval.GetStringValue();
}

std::string GetWorkingDirectory() {
  return CFilePath(NPlatform::QueryWorkingDirectory(kWorkingDirectoryBuffer));
}

std::string GetHomeDirectory() {
  CHostCommand eval("file native ~");
  eval.Evaluate(true);
  return CFilePath(eval.GetStringValue());
}

std::string CFilePath::GetAbsolutePath() const {
  if (IsAbsolute()) {
    return *this;
  }
  CHostCommand eval("pwd");
  eval.Evaluate(true);
  const std::string workingDirectory = eval.GetStringValue();
  // "./x" and ".\x" name x itself; ".." and "." are joined as they are.
  std::string relative = *this;
  if (relative.size() >= 2 && relative[0] == '.' && (relative[1] == '/' || relative[1] == '\\')) {
    relative.erase(0, 2);
  }
  eval = "file join";
  eval.AddArgument(workingDirectory);
  eval.AddArgument(relative);
  eval.Evaluate(true);
  return eval.GetStringValue();
}

// --- Relative paths -------------------------------------------------------------------------

std::string CFilePath::GetRelativePath(const std::string& base) const {
  CFilePath basePath(base);
  if (basePath.empty()) {
    CHostCommand project("GetProjectOption -directory");
    project.Evaluate(false);
    basePath = project.GetStringValue();
    if (basePath.empty()) {
      return *this;
    }
  }
  if (!IsAbsolute()) {
    return *this;
  }
  if (!basePath.IsAbsolute()) {
    CHexmor::SendMsg(NHexmor::eMsgError, "GetRelativePath parameter not absolute");
    return std::string();
  }

  std::vector<std::string> pathElements;
  std::vector<std::string> baseElements;
  CHostCommand eval("file split");
  if (!SplitInto(eval, *this, pathElements)) {
    return *this;
  }
  eval = "file split";
  if (!SplitInto(eval, basePath, baseElements)) {
    return *this;
  }

  // Exact comparison: a difference of letter case, drive letters included, ends the common
  // part.
  size_t common = 0;
  while (common < pathElements.size() && common < baseElements.size() &&
         pathElements[common] == baseElements[common]) {
    ++common;
  }
  // The path and the base are the same: "file join" would have no word to join.
  if (common == pathElements.size() && common == baseElements.size()) {
    return ".";
  }

  eval = "file join";
  for (size_t i = common; i < baseElements.size(); ++i) {
    eval.AddArgument("..");
  }
  // On another drive the first of these is a drive root, where the join starts over.
  for (size_t i = common; i < pathElements.size(); ++i) {
    eval.AddArgument(pathElements[i]);
  }
  eval.Evaluate(false);
  return eval.GetStringValue();
}

std::string GetRelativePath(const std::string& path, const std::string& base) {
  return CFilePath(path).GetRelativePath(base);
}

bool MakeInstallationRelative(std::string& path, bool report) {
  if (path.empty()) {
    return true;
  }
  // The path is taken as given, not normalized first.
  const CFilePath given = Unnormalized(path);
  if (!given.IsAbsolute()) {
    return false;
  }
  if (s_ProductDirectory.empty()) {
    CHostCommand eval("AppInfo");
    eval.AddArgument("ProductDir");
    if (eval.Evaluate(false)) {
      s_ProductDirectory = eval.GetStringValue();
    }
    // A failed or empty answer leaves the cache empty, so the next call asks again.
    if (s_ProductDirectory.empty()) {
      return false;
    }
  }
  const std::string original = path;
  const CFilePath relative(given.GetRelativePath(s_ProductDirectory));
  if (relative.empty()) {
    // No relative form could be made (a product directory that is not absolute, which
    // GetRelativePath has reported): the path is kept, not emptied.
    return false;
  }
  path = relative;
  if (!relative.IsAbsolute()) {
    return true;
  }
  if (report) {
    CHexmor::SendMsg(
        NHexmor::eMsgError,
        ("Error: file was not found anywhere in the installation directoy \"" + original + "\"\n")
            .c_str());
  }
  return false;
}

// --- Searching ------------------------------------------------------------------------------

std::string FindInDirectories(const std::string& name, const TNameList& directories) {
  // A name the host cannot take names no file; joined, it would leave each directory as it is,
  // and the directory would be taken for the file.
  if (CHostCommand::ReportIfRefused({&name})) {
    return std::string();
  }
  const std::string root = GetInstallationRoot();
  std::string answer;
  for (auto entry = directories.begin(); entry != directories.end() && answer.empty(); ++entry) {
    // An entry the host cannot take names no directory, so it holds no file; taken on, its
    // failed steps would leave the installation root in its place.
    if (CHostCommand::ReportIfRefused({&*entry})) {
      continue;
    }
    CFilePath candidate = Unnormalized(*entry);
    ToNativeForm(candidate, candidate);
    // A relative entry belongs under the installation root, whatever the working directory.
    if (!candidate.IsAbsolute()) {
      candidate = root;
      candidate.Append(*entry);
    }
    candidate.Append(name);
    if (candidate.Exists()) {
      answer = candidate;
    }
  }
  return answer;
}

bool CFilePath::FindInDirectories(const TNameList& directories) {
  const std::string answer = ::FindInDirectories(std::string(*this), directories);
  *this = answer;
  return !answer.empty();
}

void ForgetProductDirectory() {
  s_ProductDirectory.clear();
}

// --- Listing --------------------------------------------------------------------------------

namespace {

bool BeyondAscii(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
}

// The engine passes over, without a word, what lies beyond the longest name the system's file
// calls take: an entry whose whole name is that long (it can neither test its kind nor enter
// it), and every entry of a directory whose own name is one short of it (it reads the
// directory under its name with a separator added). Near that length each entry of
// `directory` is read from the system, not the engine, and each one out of reach is reported
// once, whatever the pattern: its kind cannot be told, and below it may lie matches. Far from
// that length (almost always) this costs nothing.
void ReportEntriesOutOfReach(const CFilePath& directory) {
  const std::size_t longest = NPlatform::LongestPathName();
  if (directory.size() + 1 + NPlatform::kLongestEntryName < longest) {
    return;
  }
  std::error_code error;
  for (std::filesystem::directory_iterator it(std::filesystem::path(std::string(directory)), error),
       end;
       !error && it != end; it.increment(error)) {
    const std::string entry = it->path().string();
    if (entry.size() >= longest) {
      const std::string report =
          "Unable to list \"" + entry + "\": the name is longer than the system takes.\n";
      CHexmor::SendMsg(NHexmor::eMsgError, report.c_str());
    }
  }
}

// The free Glob, answering false when the directory could not be read at all (reported).
// `bReadable`: the directory was just read and what it holds out of reach reported, so a
// failure can only be a pattern that matched nothing and the directory is not opened again.
bool GlobDirectory(TNameList& names, const std::string& pattern, const CFilePath& directory,
                   const char* kinds, bool bReadable = false) {
  // An empty directory names none (it is what a path whose text could not be normalized
  // holds), though the engine would list the working directory for it. A directory the host
  // cannot take is refused below, with its report, like a pattern it cannot take.
  if (directory.empty()) {
    return true;
  }
  CHostCommand eval("glob");
  eval.AddArgument("-directory");
  eval.AddArgument(directory);
  if (kinds != nullptr) {
    eval.AddArgument("-types");
    eval.AddArgument(kinds);
  }
  // "--" ends the options, so a pattern that begins with "-" is still a pattern.
  eval.AddArgument("--");
  eval.AddArgument(pattern);
  // No match is an error of the engine's; either way nothing is added.
  bool bLeftOut = false;
  if (eval.Evaluate(true)) {
    const int count = eval.GetNumElements();
    // The engine reads an entry's name through the system encoding. Bytes that are no text
    // of it (a name that is not UTF-8 under a UTF-8 locale) come back as another name, one
    // that names no entry or another one: such an entry is left out, and reported once. Only
    // names with bytes beyond ASCII can be changed so; each is looked up by its own bytes.
    std::unordered_set<std::string> changedNamesSeen;
    for (int i = 0; i < count; ++i) {
      std::string name = eval.GetElementValue(static_cast<unsigned>(i));
      ToNativeForm(name, name);
      if (BeyondAscii(name) &&
          (!NPlatform::EntryExists(name) || !changedNamesSeen.insert(name).second)) {
        bLeftOut = true;
        continue;
      }
      names.push_back(std::move(name));
    }
  } else if (CHostCommand::ReportIfRefused({&directory, &pattern})) {
    // Refused before anything ran: the pattern or the directory cannot be carried.
    return true;
  } else if (const std::string why =
                 bReadable ? std::string() : NPlatform::WhyDirectoryUnreadable(directory);
             !why.empty()) {
    // Not a pattern that matched nothing: the directory could not be read, and whatever it
    // holds would be left out unsaid.
    const std::string report = "Unable to list \"" + directory + "\": " + why + ".\n";
    CHexmor::SendMsg(NHexmor::eMsgError, report.c_str());
    return false;
  }
  if (bLeftOut) {
    const std::string report = "Unable to list every entry of \"" + directory +
                               "\": a name the system encoding cannot carry was left out.\n";
    CHexmor::SendMsg(NHexmor::eMsgError, report.c_str());
  }
  if (!bReadable) {
    ReportEntriesOutOfReach(directory);
  }
  return true;
}

}  // namespace

void Glob(TNameList& names, const std::string& pattern, const CFilePath& directory,
          const char* kinds) {
  GlobDirectory(names, pattern, directory, kinds);
}

void CFilePath::Glob(TNameList& names, const std::string& pattern, const char* kinds) const {
  if (IsDirectory()) {
    ::Glob(names, pattern, *this, kinds);
  }
}

void CFilePath::ListEntries(TNameList& names, const std::string& pattern, bool recursive,
                            const std::string& kinds) const {
  if (!recursive) {
    if (IsDirectory()) {
      ::Glob(names, pattern, *this, kinds.c_str());
    }
    return;
  }

  // Depth-first pre-order without recursion, so that no depth of tree can exhaust the stack:
  // a directory's own matches first, then its sub-directories' trees in the engine's order.
  // The sub-directories go on the stack last first, so the first listed is entered next.
  // Every directory entered is remembered by its canonical path, so a directory reached again
  // through a link (a cycle, or a second road to it) is not listed twice.
  struct CPending {
    std::string m_Directory;
    std::string m_ParentIdentity;
  };
  std::vector<CPending> pending;
  std::unordered_set<std::string> entered;
  bool top = true;
  while (top || !pending.empty()) {
    // The top is this path as it stands; a sub-directory is normalized like any path made
    // from text.
    const CFilePath directory = top ? *this : CFilePath(pending.back().m_Directory);
    std::string identity;
    if (directory.IsDirectory()) {
      identity = top ? DirectoryIdentity(directory)
                     : SubdirectoryIdentity(pending.back().m_ParentIdentity, directory);
    }
    if (!top) {
      pending.pop_back();
    }
    top = false;
    if (identity.empty() || !entered.insert(identity).second) {
      continue;
    }
    // A directory that cannot be read, and each entry of it out of reach, is reported once,
    // by its first listing.
    if (!GlobDirectory(names, pattern, directory, kinds.c_str())) {
      continue;
    }
    TNameList subdirectories;
    GlobDirectory(subdirectories, "*", directory, "d", true);
    for (auto sub = subdirectories.rbegin(); sub != subdirectories.rend(); ++sub) {
      pending.push_back({std::move(*sub), identity});
    }
  }
}

void CFilePath::ListFiles(TNameList& names, const std::string& pattern, bool recursive) const {
  ListEntries(names, pattern, recursive, "f");
}

void CFilePath::ListDirectories(TNameList& names, const std::string& pattern,
                                bool recursive) const {
  ListEntries(names, pattern, recursive, "d");
}

void ListEntries(TNameList& names, const std::string& pattern, const std::string& directory,
                 bool recursive, const std::string& kinds) {
  const CFilePath path(directory);
  path.ListEntries(names, pattern, recursive, kinds);
}

void ListFiles(TNameList& names, const std::string& pattern, const std::string& directory,
               bool recursive) {
  ListEntries(names, pattern, directory, recursive, "f");
}

void ListDirectories(TNameList& names, const std::string& pattern, const std::string& directory,
                     bool recursive) {
  ListEntries(names, pattern, directory, recursive, "d");
}
