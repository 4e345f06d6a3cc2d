// CFilePath: the path value of the module. A path is a string and nothing more, kept in the
// native form that the script engine's "file native" gives. Construction from text and every
// assignment normalize; copy construction does not. All path arithmetic and every question
// about the file a path names is answered by one Tcl "file" command evaluated through the host.
//
// Failures are values: a failed evaluation is reported to the host as an error message
// (type 2) carrying the engine's own text, and the operation answers an empty string, false,
// an unchanged path, or -1 for the numeric queries. Nothing throws.
//
// A word the host cannot take (one holding a NUL byte, which cannot pass as a C string, or one
// with a byte the system encoding cannot carry into the engine and back) is refused before any
// command runs, and the refusal is a failed evaluation like any other. So, for such a word,
// whether the path's own text or an argument:
//   - a value operation (GetDirectory, GetTail, GetRoot, GetName, GetExtension, GetJoinedPath,
//     GetAbsolutePath, FindInDirectories, ...) answers "" after one report;
//   - a normalizing construction or assignment gives the empty path after one report (as
//     Normalize does for any text "file native" fails on); what an empty path then does (a
//     ChangeDirectory to ".", a listing of nothing) is what it does for the empty path;
//   - an edit of one step (Append, RemoveTail, SetExtension) reports once and leaves the path
//     as its failed step leaves it;
//   - a composite edit (ReplaceName, ReplaceTail, ReplaceDirectory, InsertDirectory) refuses
//     before its first step, with one report, and leaves the path unchanged;
//   - a query answers false (IsAbsolute, after its one report; Exists, IsDirectory, IsFile,
//     silently) or -1 (GetSize, GetModificationTime, silently).
// A change to the file system (FileSystem.h) given such a word itself (DeletePath's text, a
// path whose text was set without normalizing) answers false and reports the refusal once.
//
// The members are implemented in four files: FilePath.cpp (value, queries, edits), PathNaming.cpp
// (written-form helpers), FileSystem.cpp (changes to the file system), Locations.cpp
// (locations, relative paths, listings).
#pragma once

#include <list>
#include <string>

// A list of names, walked from first to last; listings append at its end.
using TNameList = std::list<std::string>;

// The path value: a string in the engine's native form (the rules above).
class CFilePath : public std::string {
 public:
  // --- Construction and assignment ----------------------------------------------------------
  CFilePath() = default;
  // A copy, not normalized again.
  CFilePath(const CFilePath& other) = default;
  // `text`, normalized.
  CFilePath(const std::string& text);  // NOLINT(google-explicit-constructor): a path is a string
  // `text`, normalized, then given `extension` when the pointer is not null (an empty
  // extension removes the path's own).
  CFilePath(const char* text, const char* extension = nullptr);  // NOLINT
  // `text`, normalized, then always given `extension`.
  CFilePath(const std::string& text, const std::string& extension);
  ~CFilePath() = default;

  // Each assignment copies the text and normalizes it.
  CFilePath& operator=(const CFilePath& other);
  // `text` copied and normalized; empty (reported) when "file native" fails on it.
  CFilePath& operator=(const std::string& text);
  // As the std::string assignment.
  CFilePath& operator=(const char* text);

  // --- Queries (the path is unchanged) ------------------------------------------------------
  // The string queries answer in native form; a failed command is reported and answers "".
  // When only the final "file native" fails, that is reported and the command's own value is
  // answered.
  // GetDirectory: the directory part in native form; empty when there is none.
  //   /a/b/c.txt => /a/b        c.txt => (empty)        / => /
  std::string GetDirectory() const;
  // GetTail: the last component.      /a/b/c.txt => c.txt
  std::string GetTail() const;
  // GetRoot: the path without the extension of its last component.   /a/b.c.txt => /a/b.c
  std::string GetRoot() const;
  // GetName: the root of the tail.    /a/b/c.txt => c
  std::string GetName() const;
  // GetExtension: the last component's extension with its dot; empty when none.  a.tar.gz => .gz
  std::string GetExtension() const;
  // The path and `other` joined, as a new string; `other` is passed as it is, so an absolute
  // `other` wins.     a + b => a/b        a + /b => /b
  std::string GetJoinedPath(const std::string& other) const;
  // Whether "file pathtype" calls the path absolute; false (reported) when it fails. A
  // volume-relative path (a single leading backslash on Windows) is not absolute.
  bool IsAbsolute() const;
  // !IsAbsolute(): true when the type cannot be had.
  bool IsRelative() const;
  // Whether the path names something, a directory, a regular file. Never reported; a failed
  // query reads as false.
  bool Exists() const;
  // Whether the path names a directory; false, unreported, otherwise.
  bool IsDirectory() const;
  // Whether the path names a regular file; false, unreported, otherwise.
  bool IsFile() const;
  // Size in bytes; -1 when it cannot be read (not reported), and -1, reported as an error, when
  // the answer gives no long: a size a long cannot hold (2 GiB or more where long has 32 bits,
  // as on Windows), or an answer that is no integer (from a "file" a script redefined).
  long GetSize() const;
  // Modification time in seconds since the epoch; -1 as GetSize.
  long GetModificationTime() const;

  // --- Edits (the path changes) -------------------------------------------------------------
  // Each ends by normalizing the new path. A failed command is reported and leaves the path
  // unchanged; a failed normalization is reported and leaves it empty.
  // Normalize: the path in native form; empty (reported) when "file native" fails. The empty
  // path stays empty without any evaluation.
  void Normalize();
  // Append: `other` joined to the path. One leading '/' or '\' of `other` is dropped, so
  //   a + b, a + /b, a + \b => a/b
  // while a second one is kept:  a + //b => /b
  CFilePath& Append(const std::string& other);
  // RemoveTail: the path becomes its directory; a bare name becomes ".".
  CFilePath& RemoveTail();
  // SetExtension: the extension replaced, with or without its dot; "" removes it.
  //   a.txt + log => a.log        a.txt + .log => a.log        a.txt + "" => a
  void SetExtension(const std::string& extension);
  // ReplaceName: the name replaced, the old extension kept (or none, when there was none).
  //   /d/a.txt + b.log => /d/b.txt        /d/a + b.log => /d/b
  void ReplaceName(const std::string& name);
  // ReplaceTail: the last component replaced.     /d/a.txt + b.log => /d/b.log
  void ReplaceTail(const std::string& tail);
  // ReplaceDirectory: the tail put under `directory`.     /d/a.txt + /e => /e/a.txt
  void ReplaceDirectory(const std::string& directory);
  // InsertDirectory: `directory` put just above the last component.  /d/a.txt + x => /d/x/a.txt
  CFilePath& InsertDirectory(const std::string& directory);
  // RemoveParentDirectory: the directory just above the last component removed.
  //   /d/e/a.txt => /d/a.txt
  CFilePath& RemoveParentDirectory();

  // --- Written-form helpers (PathNaming.cpp); none normalizes its result ----------------------
  // The path becomes its short form (GetShortPath in PathNaming.h), or stays as it is.
  void Shorten();
  // Whether the path is a UNC name (IsUNC in PathNaming.h).
  bool IsUNC() const;
  // The path itself with every backslash turned into a forward slash (ToForwardSlashes).
  void ConvertSlashes();
  // A copy of the path with forward slashes; the path is unchanged.
  std::string GetForwardSlashPath() const;
  // The path with SanitizeName's characters replaced by '_' (PathNaming.h).
  void Sanitize();
  // Whether the path's extension is `extension`, written with or without its dot, letter case
  // ignored, over at most `maxLength` characters (-1: whole strings). "" matches a path
  // without an extension. A null `extension` is reported and answers false.
  //   a.txt: txt, .TXT => true        a.txt: tx => false, but tx over 2 => true
  bool HasExtension(const char* extension, int maxLength = -1) const;
  // As the const char* form, for a string (never null).
  bool HasExtension(const std::string& extension, int maxLength = -1) const;

  // --- Changes to the file system (FileSystem.cpp) ------------------------------------------
  // FileSystem.h gives their results and side effects in full, also the one failure they
  // report (a name the system encoding cannot carry). None throws; after a false answer the
  // file system is as the failed command left it.
  // MakeDirectory: the directory and its missing parents created; true only when a directory
  // is there afterwards (an existing one is no failure). Not reported.
  bool MakeDirectory() const;
  // RenameTo: the file or directory renamed to `target`, replacing a file there; an existing
  // directory `target` takes it inside. False, unreported, on failure or an empty path.
  bool RenameTo(CFilePath& target) const;
  // CopyIntoDirectory: a copy put into `directory` under the path's tail, replacing a file of
  // that name; the source stays. False, unreported, on failure or a directory copied into its
  // own tree.
  bool CopyIntoDirectory(CFilePath directory) const;
  // Delete: DeletePath(path, force) (FileSystem.h): true when the delete succeeded.
  bool Delete(bool force) const;
  // ChangeDirectory: the engine's working directory set to the path ("." when empty); answers
  // the previous one as "pwd" gave it. "" after a report when the path is not a directory
  // ("Attempting to cd to a non-directory") or "cd" fails; the directory then stays.
  std::string ChangeDirectory() const;
  // WriteText: `contents` written to the file in text mode, truncating it; empty contents
  // leave the file alone. A failure is reported ("ERROR: Unable to write to file ...") only.
  void WriteText(const std::string& contents) const;

  // --- Locations, relative paths and listings (Locations.cpp) -------------------------------
  // Locations.h gives their results and what they report in full.
  // GetAbsolutePath: the path when absolute, else joined to the engine's "pwd" (one leading
  // "./" or ".\" dropped), in the engine's form. A failed "pwd" or join is not checked: the
  // answer is then whatever result text the engine left.
  //   x/y => PWD/x/y     ./x => PWD/x     /a => /a
  std::string GetAbsolutePath() const;
  // GetRelativePath: the path relative to `base`, as the free GetRelativePath (Locations.h).
  std::string GetRelativePath(const std::string& base) const;
  // FindInDirectories: the path (a name) becomes the first of `directories` joined with it that
  // exists, in native form; true when found, else false and the path is empty.
  bool FindInDirectories(const TNameList& directories);
  // Glob: the free Glob (Locations.h) with the path as the directory; nothing appended when
  // the path is not a directory.
  void Glob(TNameList& names, const std::string& pattern, const char* kinds = nullptr) const;
  // ListEntries: the free ListEntries (Locations.h) with the path as the directory.
  void ListEntries(TNameList& names, const std::string& pattern, bool recursive,
                   const std::string& kinds) const;
  // ListFiles: ListEntries of the files ("f").
  void ListFiles(TNameList& names, const std::string& pattern, bool recursive) const;
  // ListDirectories: ListEntries of the directories ("d").
  void ListDirectories(TNameList& names, const std::string& pattern, bool recursive) const;
};

// The native form of `path`; on success `path` itself is rewritten with it. Empty for an empty
// path (nothing evaluated) and on failure (reported; `path` keeps its text).
std::string GetNativePath(std::string& path);
// The extension of `path`, with its dot: CFilePath(path).GetExtension().
std::string GetExtension(const std::string& path);
// A copy of `base` (not normalized again) with `name` appended as Append does.
CFilePath JoinPath(const CFilePath& base, const char* name);
// As the const char* form, for a string.
CFilePath JoinPath(const CFilePath& base, const std::string& name);
