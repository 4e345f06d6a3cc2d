// CFilePath: the path value of the module. A path is a string and nothing more, kept in the
// native form that the script engine's "file native" gives. Construction from text and every
// assignment normalize; copy construction does not. All path arithmetic and every question
// about the file a path names is answered by one Tcl "file" command evaluated through the host.
//
// Failures are values: a failed evaluation is reported to the host as an error message
// (type 2) carrying the engine's own text, and the operation answers an empty string, false,
// an unchanged path, or -1 for the numeric queries. Nothing throws.
//
// The members are implemented by part: FilePath.cpp (value, queries, edits), PathNaming.cpp
// (written-form helpers), FileSystem.cpp (changes to the file system), Locations.cpp
// (locations, relative paths, listings).
#pragma once

#include <list>
#include <string>

// A list of names, walked from first to last; listings append at its end.
using TNameList = std::list<std::string>;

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
  CFilePath& operator=(const std::string& text);
  CFilePath& operator=(const char* text);

  // --- Queries (the path is unchanged) ------------------------------------------------------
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
  // The path and `other` joined, as a new string.
  std::string GetJoinedPath(const std::string& other) const;
  bool IsAbsolute() const;
  bool IsRelative() const;
  bool Exists() const;
  bool IsDirectory() const;
  bool IsFile() const;
  // Size in bytes; -1 when it cannot be read. Never reported.
  long GetSize() const;
  // Modification time in seconds since the epoch; -1 when it cannot be read. Never reported.
  long GetModificationTime() const;

  // --- Edits (the path changes) -------------------------------------------------------------
  void Normalize();
  CFilePath& Append(const std::string& other);
  CFilePath& RemoveTail();
  void SetExtension(const std::string& extension);
  void ReplaceName(const std::string& name);
  void ReplaceTail(const std::string& tail);
  void ReplaceDirectory(const std::string& directory);
  CFilePath& InsertDirectory(const std::string& directory);
  CFilePath& RemoveParentDirectory();

  // --- Written-form helpers (PathNaming.cpp); none normalizes its result ----------------------
  void Shorten();
  bool IsUNC() const;
  void ConvertSlashes();
  std::string GetForwardSlashPath() const;
  void Sanitize();
  bool HasExtension(const char* extension, int maxLength = -1) const;
  bool HasExtension(const std::string& extension, int maxLength = -1) const;

  // --- Changes to the file system (FileSystem.cpp) ------------------------------------------
  bool MakeDirectory() const;
  bool RenameTo(CFilePath& target) const;
  bool CopyIntoDirectory(CFilePath directory) const;
  bool Delete(bool force) const;
  std::string ChangeDirectory() const;
  void WriteText(const std::string& contents) const;

  // --- Locations, relative paths and listings (Locations.cpp) -------------------------------
  std::string GetAbsolutePath() const;
  std::string GetRelativePath(const std::string& base) const;
  bool FindInDirectories(const TNameList& directories);
  void Glob(TNameList& names, const std::string& pattern, const char* kinds = nullptr) const;
  void ListEntries(TNameList& names, const std::string& pattern, bool recursive,
                   const std::string& kinds) const;
  void ListFiles(TNameList& names, const std::string& pattern, bool recursive) const;
  void ListDirectories(TNameList& names, const std::string& pattern, bool recursive) const;
};

// The native form of `path`; on success `path` itself is rewritten with it. Empty for an empty
// path (nothing evaluated) and on failure (reported; `path` keeps its text).
std::string GetNativePath(std::string& path);
// The extension of `path`, with its dot.
std::string GetExtension(const std::string& path);
// A copy of `base` (not normalized again) with `name` appended.
CFilePath JoinPath(const CFilePath& base, const char* name);
CFilePath JoinPath(const CFilePath& base, const std::string& name);
