// The log layer: the operating-system calls behind the logging plug-in's files. LogOs_win32.cpp
// holds the Win32 form, LogOs_posix.cpp the form for every POSIX system; the build picks one.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace NLogOs {

// Names differ from the Win32 functions they wrap, whose names windows.h turns into macros.

// Which file a name leads to, and that file's size.
struct CFileIdentity {
  unsigned long long m_Volume = 0;  // the device or volume that holds it
  unsigned long long m_Index = 0;   // the file's number on that volume
  unsigned long long m_Size = 0;    // bytes
  // When the file was made, in nanoseconds, where the system tells (0 where it does not): a
  // number freed by a deleted file may be given to the next file made on the volume.
  unsigned long long m_Birth = 0;
};
// The identity of the file `path` names now; false when it names none (it does not exist, or
// a directory on the way is missing or is not a directory).
bool QueryFileIdentity(const std::string& path, CFileIdentity& identity);

// ---- The files a log writes -------------------------------------------------------------------
//
// A log's file is made and opened here, and the log writes through the handle it gets: never by
// looking its name up a second time. Every handle of a live log marks the file as in use, so that
// a move of another log (in this process or another) never replaces it: on POSIX an exclusive
// advisory lock (flock) that the handle holds; on Windows the handle does not share deleting,
// so the system refuses to rename another file over it.
using TFileHandle = std::intptr_t;
constexpr TFileHandle kNoFile = -1;

// The outcome of an operation on a log's file, with the system's reason for a failure.
struct CFileResult {
  enum TCode {
    eDone,
    eExists,       // the name is taken
    eNotFile,      // a directory, a link to one, a pipe or a device is at the name
    eInUse,        // the live log of another host is at the name
    eCrossDevice,  // a rename to another file system, which a copy must do instead
    eFailed        // any other failure; m_Reason says what
  };
  TCode m_Code = eDone;
  std::string m_Reason;  // "" when done
  explicit operator bool() const { return m_Code == eDone; }
};

// Creates `path` as a new, empty file, exclusively (never through an existing entry or a link
// planted at the name), readable and writable by its owner only, opened for reading and
// appending and marked in use.
CFileResult CreateLogFile(const std::string& path, TFileHandle& handle);
// The same under a fresh name PREFIX + unique part + "." + EXTENSION in the system's directory
// for temporary files; `name` gets the name, absolute, exactly as the file was created.
CFileResult CreateTempLogFile(const char* prefix, const char* extension, std::string& name,
                              TFileHandle& handle);
// Opens the existing regular file `path` for reading and appending and marks it in use. It
// follows no link and never waits on a pipe or a device: anything but a regular file is
// refused, and so is a file other than `expected` when that is given.
CFileResult OpenLogFile(const std::string& path, const CFileIdentity* expected,
                        TFileHandle& handle);
// Appends to `text` the file's bytes from `offset` to its end, through the handle: what was
// written to the file can be read back even after its name has gone (the file deleted or
// renamed, its directory removed or replaced). False when they cannot all be read (what was
// read is kept).
bool ReadBackToEnd(TFileHandle handle, unsigned long long offset, std::string& text);
// The identity of the open file; false when the system cannot say.
bool QueryHandleIdentity(TFileHandle handle, CFileIdentity& identity);
// Writes `length` bytes at the end of the file. Returns how many reached it: fewer than
// `length` when the file refused the rest, with `reason` set to why.
std::size_t WriteToFile(TFileHandle handle, const char* data, std::size_t length,
                        std::string& reason);
// Closes a handle of this layer; kNoFile is ignored.
void CloseFile(TFileHandle handle);
// Gives the open log file `handle`, now named `from`, the name `to`. Nothing but a stale entry
// is ever replaced: a regular file that no live log holds, or a link (the link itself, never
// what it leads to). A directory or a link to one, a pipe or a device at `to` fails with
// eNotFile, a live log with eInUse, both before anything is touched; when nothing is at `to`,
// a file that appears there meanwhile is not replaced either. Another file system: eCrossDevice.
// `handle` is on the same file afterwards, moved or not (Windows, which renames no open file,
// closes it for the rename and opens the file again by its identity).
CFileResult PlaceLogFile(TFileHandle& handle, const std::string& from, const std::string& to);
// A test seam, set by tests only: while above zero, the reopening of a log's file just after
// PlaceLogFile renamed it fails (as when another process opened the file meanwhile without
// sharing it), and then the reopening after it was put back, counting down one per reopening.
// Windows alone reopens there; on POSIX the handle survives the rename and this is never read.
extern int g_TestReopenFailures;
// Copies everything the open log file `handle` holds into a new file made exclusively beside
// `to`, then gives that file the name `to` as PlaceLogFile does. `copy` gets the new file's
// handle; on failure nothing is left behind.
CFileResult CopyLogFile(TFileHandle handle, const std::string& to, TFileHandle& copy);
// Removes the file `path` only while it is still the file `identity` names (its birth time
// included, where both are known); true when removed.
bool RemoveOwnFile(const std::string& path, const CFileIdentity& identity);
// `path` made absolute against the working directory now, by text alone ("./" dropped); the
// path itself when it is absolute already or the working directory cannot be had.
std::string MakeAbsoluteName(const std::string& path);
// The directory part of an absolute name, by text alone: everything before its last separator.
std::string DirectoryOfName(const std::string& path);
// The bytes a line end is stored as in a text file: "\n" on POSIX, "\r\n" on Windows.
const char* TextLineEnd();

// A monotonic clock that is cheap to read, to a few milliseconds: for deciding whether a
// periodic check is due.
std::chrono::nanoseconds CoarseMonotonicTime();

}  // namespace NLogOs
