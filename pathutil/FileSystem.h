// Changes to the file system: creating, renaming, copying and deleting files and directories,
// changing the script engine's working directory, writing a text file, and opening a file's
// access to every user. The CFilePath members are declared in FilePath.h and implemented in
// FileSystem.cpp beside these free functions:
//
//   MakeDirectory()         "file mkdir PATH": creates missing parents; an existing directory
//                           is no failure; true only when a directory is there afterwards.
//   RenameTo(target)        "file rename -force -- PATH TARGET": an existing target file is
//                           replaced; an existing directory TARGET takes PATH inside it.
//   CopyIntoDirectory(dir)  "file copy -force -- PATH DIR/TAIL": the source stays; a file of
//                           the same name in DIR is replaced; a directory DIR/TAIL takes the
//                           copy inside it. Refused (false) for a directory copied into its
//                           own tree, and for a copy whose place is a link that the road to
//                           that place goes through.
//   Delete(force)           DeletePath on the path's own text.
//   ChangeDirectory()       "pwd", then "cd PATH" ("cd ." for the empty path). Answers the
//                           previous directory as "pwd" gave it; "" on failure, after a report.
//   WriteText(contents)     the contents, written in text mode, truncating the file; empty
//                           contents leave the file alone. A failure is only reported.
//
// Results / side effects: the script-backed operations (MakeDirectory, RenameTo,
// CopyIntoDirectory, DeletePath, Delete, DeleteFiles) answer false on failure and report
// nothing, except for a name the system encoding cannot carry unchanged (bytes that are no
// character of it): that name is refused before anything runs, changes nothing and is
// reported once, saying so. An empty path names nothing: RenameTo with one answers false.
// ChangeDirectory reports "Attempting to cd to a non-directory" for a path that is
// not a directory, or the engine's message when "cd" fails. WriteText reports
// "ERROR: Unable to write to file \"PATH\".\n" when the file cannot be opened or written.
// Nothing throws.
#pragma once

#include <string>

#include "FilePath.h"

// Deletes `path` with "file delete"; with `force` a non-empty directory goes with its
// contents. True when the evaluation succeeded; a failure is not reported, except a name the
// system encoding cannot carry, which is refused and reported.
// A "--" word ends the options, so a name that begins with "-" is deleted like any other.
// A directory that is or holds the working directory is not deleted (false): without it the
// engine would take relative names from the directory above.
//   DeletePath("/t/full-dir", false) => false, nothing removed
//   DeletePath("/t/full-dir", true)  => true, the tree is gone
bool DeletePath(const std::string& path, bool force);

// Deletes every name of `names` that exists (each brought to native form first), with force.
// A failed delete does not stop the walk. True when every attempted delete succeeded; names
// that do not exist are skipped and count as success, so an empty list answers true.
bool DeleteFiles(const TNameList& names);

// Opens the file or directory `objectName` to every user: full control for the world group on
// Windows, read, write and execute for owner, group and others on POSIX. Opening access is
// the purpose of this call; it is not a permission check and does not narrow anything.
// False when the object does not exist or its access list or mode cannot be changed; nothing
// is reported, and the access changes only when the final system call succeeds.
bool GrantEveryoneFullAccess(const char* objectName);
