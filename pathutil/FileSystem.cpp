// Changes to the file system. Creating, renaming, copying and deleting are each one Tcl "file"
// command evaluated through the host, every path passed as one argument word; changing the
// directory evaluates "pwd" and "cd"; writing uses a standard file stream; opening access goes
// through the per-OS layer. The script-backed changes report nothing of their own: a failure
// reaches the caller as false only, except a name the engine refused to take at all.

#include "FileSystem.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <system_error>

#include "Hexmor.h"
#include "HostCommand.h"
#include "NativeForm.h"
#include "Platform.h"
#include "TclEval.h"

namespace {

void ReportError(const std::string& text) {
  CHexmor::SendMsg(NHexmor::eMsgError, text.c_str());
}

void ReportWriteFailure(const std::string& path) {
  ReportError("ERROR: Unable to write to file \"" + path + "\".\n");
}

// The entry `path` names: its directory part resolved through links, its last element not.
std::filesystem::path EntryOf(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
  const std::filesystem::path parent =
      std::filesystem::weakly_canonical(absolute.parent_path(), error);
  return parent / absolute.filename();
}

// Whether the copy's place (`target`, or `tail` inside it when it is a directory) is a link
// that the road to the place itself goes through: the engine would delete that link to make
// room and then find no road to the place.
bool ReplacesItsOwnRoad(const std::string& target, const std::string& tail) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path place = fs::absolute(target, error).lexically_normal();
  if (fs::is_directory(fs::status(place, error))) {
    place /= tail;
  }
  const fs::path entry = EntryOf(place);
  if (!fs::is_symlink(fs::symlink_status(entry, error))) {
    return false;
  }
  fs::path road;
  for (const fs::path& element : place.parent_path()) {
    road /= element;
    if (fs::is_symlink(fs::symlink_status(road, error)) && EntryOf(road) == entry) {
      return true;
    }
  }
  return false;
}

// Whether `path` names a directory (not a link to one) that is or holds the process's working
// directory.
bool HoldsWorkingDirectory(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path current = fs::current_path(error);
  if (error || path.empty() || path.find('\0') != std::string::npos) {
    return false;
  }
  const fs::path entry = EntryOf(path);
  if (!fs::is_directory(fs::symlink_status(entry, error))) {
    return false;
  }
  const fs::path relative = current.lexically_relative(fs::weakly_canonical(entry, error));
  return !error && !relative.empty() && *relative.begin() != "..";
}

// Whether `directory` is the directory `source` or lies in its tree, links resolved. A link
// as `source` is copied as a link, not as a tree, so only a directory itself counts.
bool LiesInTree(const std::string& directory, const std::string& source) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(source, error))) {
    return false;
  }
  const fs::path top = fs::weakly_canonical(source, error);
  if (error) {
    return false;
  }
  const fs::path inside = fs::weakly_canonical(directory, error);
  if (error) {
    return false;
  }
  const fs::path relative = inside.lexically_relative(top);
  return !relative.empty() && *relative.begin() != "..";
}

// Evaluates one of the script-backed changes, whose failure is the caller's false alone,
// except a word refused before any command ran: such a name reaches no file at all, which
// the caller could not tell from a failed change, so that refusal is reported.
bool EvaluateChange(CHostCommand& eval, std::initializer_list<const std::string*> words) {
  if (eval.Evaluate(true)) {
    return true;
  }
  CHostCommand::ReportIfRefused(words);
  return false;
}

}  // namespace

// --- Free functions -------------------------------------------------------------------------

bool DeletePath(const std::string& path, bool force) {
  // A name the host cannot take names no file: refused, whatever the system finds under its
  // bytes.
  if (CHostCommand::ReportIfRefused({&path})) {
    return false;
  }
  // With its working directory gone, the engine takes relative names from the nearest
  // directory above it, where they name other files; Windows refuses such a delete itself.
  if (HoldsWorkingDirectory(path)) {
    return false;
  }
  CHostCommand eval("file delete");
  if (force) {
    eval.AddArgument("-force");
  }
  // "--" ends the options, so a name that begins with "-" is still a name.
  eval.AddArgument("--");
  eval.AddArgument(path);
  return EvaluateChange(eval, {&path});
}

bool DeleteFiles(const TNameList& names) {
  bool allDeleted = true;
  for (const std::string& name : names) {
    // A copy of the name, brought to native form once; the base class's assign() keeps the
    // normalizing assignment from converting it a second time.
    CFilePath path;
    path.assign(name);
    ToNativeForm(path, path);
    if (path.Exists()) {
      // A failure is remembered and the walk goes on with the next name.
      allDeleted = DeletePath(path, true) && allDeleted;
    }
  }
  return allDeleted;
}

bool GrantEveryoneFullAccess(const char* objectName) {
  return NPlatform::GrantEveryoneFullAccess(objectName);
}

// --- CFilePath members ----------------------------------------------------------------------

bool CFilePath::MakeDirectory() const {
  CHostCommand eval("file mkdir");
  eval.AddArgument(*this);
  // The engine answers success for a link that leads nowhere and makes nothing; the caller
  // relies on a directory being there.
  return EvaluateChange(eval, {this}) && IsDirectory();
}

bool CFilePath::RenameTo(CFilePath& target) const {
  // An empty path names nothing (it is what a path whose text could not be normalized holds):
  // given one, the engine would take the move for one across devices and copy the tree
  // there.
  if (empty() || target.empty()) {
    return false;
  }
  // "--" ends the options, so a path that begins with "-" is still a name.
  CHostCommand eval("file rename -force --");
  eval.AddArgument(*this);
  eval.AddArgument(target);
  return EvaluateChange(eval, {this, &target});
}

bool CFilePath::CopyIntoDirectory(CFilePath directory) const {
  // An empty directory names none (it is what a path whose text could not be normalized
  // holds); joined with the tail it would name the tail in the working directory.
  if (directory.empty()) {
    return false;
  }
  // The target is the directory's own copy extended by this path's last element.
  const std::string tail = GetTail();
  // No tail: the engine could not take this path (it said why), or the path is a root, which
  // lies above every directory and so would be copied into its own tree.
  if (tail.empty()) {
    return false;
  }
  // Joined whole: Append would drop a leading backslash, which on POSIX is a name's own
  // character, and the copy would get another name.
  directory = directory.GetJoinedPath(tail);
  if (ReplacesItsOwnRoad(directory, tail)) {
    return false;
  }
  // A directory copied into its own tree would copy its copy again, until the names grow too
  // long for the system, and leave all that behind when the engine gives up. That includes a
  // copy into the directory that holds it: the target is then the directory itself, and the
  // engine copies into a target that is a directory.
  if (LiesInTree(directory, *this)) {
    return false;
  }
  CHostCommand eval("file copy -force --");
  eval.AddArgument(*this);
  eval.AddArgument(directory);
  return EvaluateChange(eval, {this, &directory});
}

bool CFilePath::Delete(bool force) const {
  return DeletePath(*this, force);
}

std::string CFilePath::ChangeDirectory() const {
  // Checked first so that a wrong path neither asks for nor changes the directory.
  if (!empty() && !IsDirectory()) {
    ReportError("Attempting to cd to a non-directory");
    return std::string();
  }
  CHostCommand eval("pwd");
  eval.Evaluate(true);
  // Kept in the engine's own form, exactly as "pwd" gave it.
  const std::string previous = eval.GetStringValue();
  eval = "cd";
  if (empty()) {
    eval.AddArgument(".");
  } else {
    eval.AddArgument(*this);
  }
  if (!eval.Evaluate(true)) {
    CHexmor::SendMsg(NHexmor::eMsgError, eval.GetResultMessage());
    return std::string();
  }
  return previous;
}

void CFilePath::WriteText(const std::string& contents) const {
  // Nothing to write: an existing file is not truncated and a missing one is not created.
  if (contents.empty()) {
    return;
  }
  // A name with a NUL byte names no file; opening it would create the file named by the part
  // before the NUL instead.
  if (find('\0') != npos) {
    ReportWriteFailure(*this);
    return;
  }
  std::ofstream out(c_str(), std::ios::out);
  if (!out.is_open() || !out.good()) {
    ReportWriteFailure(*this);
    return;
  }
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (out.bad() || out.fail()) {
    ReportWriteFailure(*this);
  }
  // Whatever the close finds is not examined: the write's own outcome has been reported.
  out.close();
}
