// The log layer: the operating-system side of the logging plug-in's files. LogOs.cpp holds its
// protocol, the same on every system; LogOs_posix.cpp and LogOs_win32.cpp hold the few
// primitives it is written in (LogOsSystem.h), the build picks one. Its one user is CLogHandle
// (LogHandle.h), which owns each file a log writes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace NLogOs {

// Names differ from the Win32 functions they wrap, whose names windows.h turns into macros.

// Which file a name or a handle leads to. Its operator== is the one rule of "the same file":
// the same number on the same volume, born at the same moment where the system tells both
// births (a number freed by a deleted file may be given to the next file made on the volume).
// A volume or a birth of 0 is unknown and matches any. Windows: the volume is the serial number
// of the volume the file was found by; Wine answers 0 for it through a handle whose file was
// renamed through that handle.
struct CFileId {
  unsigned long long m_Volume = 0;  // the device or volume that holds it
  unsigned long long m_Index = 0;   // the file's number on that volume
  unsigned long long m_Birth = 0;   // when it was made, in nanoseconds; 0 where unknown
  bool operator==(const CFileId& other) const;
};

// A file's identity and what else a check of it reads.
struct CFileIdentity {
  CFileId m_Id;
  unsigned long long m_Size = 0;   // bytes
  unsigned long long m_Links = 1;  // names the file has; 0 once it was deleted
};
// The identity of the file `path` names now (a link followed); false when it names none, or
// when that cannot be told (LookUpFileIdentity).
bool QueryFileIdentity(const std::string& path, CFileIdentity& identity);
// What a look at a name found.
enum class TFound {
  eFile,       // a file, whose identity was read
  eNothing,    // nothing: it does not exist, or a directory on the way is missing or no directory
  eCannotTell  // the look failed otherwise (no search permission for the moment, an I/O error,
               // a network file system's stale handle): the name may still lead to the file
};
TFound LookUpFileIdentity(const std::string& path, CFileIdentity& identity);

// ---- The files a log writes -------------------------------------------------------------------
//
// A log's file is made and opened here, and the log writes through the handle it gets: never by
// looking its name up a second time. Every handle of a live log marks the file as in use, so that
// a move of another log (in this process or another) never replaces it: an exclusive lock that
// the handle holds (POSIX: an advisory flock; Windows: a byte-range lock far beyond any file's
// end). Windows: a log's handle shares reading, writing and deleting, so that the log's own
// moves and removals go through a handle on the file (renamed with FileRenameInfo, removed with
// FileDispositionInfo), never closing it; a second handle the log holds on it, its guard,
// shares no deleting, so no other program deletes or renames a live log, and the system
// refuses to rename another file over a file that is open. Wine opens nothing again through a
// handle whose file was renamed through it: there the file is opened again by the name it has
// now, taken only when it is the same file (CFileId).
using TFileHandle = std::intptr_t;
constexpr TFileHandle kNoFile = -1;

// The outcome of an operation on a log's file, with the reason for a failure.
struct CFileResult {
  enum TCode {
    eDone,
    eExists,           // the name is taken
    eDirectory,        // a directory is at the name
    eDirectoryLink,    // a link to a directory is at the name
    eSpecial,          // a pipe, socket or device is at the name
    eNotFile,          // the file opened is no regular file
    eInUse,            // the live log of another host is at the name
    eHeldOpen,         // another program holds the file at the name open (Windows)
    eUnsure,           // whether a live log is at the name cannot be told
    eTakenMeanwhile,   // another file took the name
    eCrossDevice,      // a rename to another file system, which a copy must do instead
    eMoveUnderWay,     // another placement at the name did not end in time
    eDirectoryLocked,  // another program held the directory's lock for longer than a placement
                       // waits
    eLockedByProgram,  // another program, not a live log, holds a lock on the file at the name
    eFull,             // a write put nothing, with no error
    eNoName,           // no free name could be had
    eFailed            // any other failure
  };
  TCode m_Code = eDone;
  std::string m_Reason;  // "" when done
  explicit operator bool() const { return m_Code == eDone; }
};

// The result `code`, worded: the one place a reason is put in words, for every system.
// `systemText` is the system's own text for the error, where there is one.
CFileResult MakeResult(CFileResult::TCode code, const std::string& systemText = std::string());

// Creates `path` as a new, empty file, exclusively (never through an existing entry or a link
// planted at the name), readable and writable by its owner only (on Windows: an access list of
// its owner alone, not taken from the folder), opened for reading and appending and marked in
// use.
CFileResult CreateLogFile(const std::string& path, TFileHandle& handle);
// The same under a fresh name PREFIX + unique part + "." + EXTENSION in the system's directory
// for temporary files; `name` gets the name, absolute, exactly as the file was created.
CFileResult CreateTempLogFile(const char* prefix, const char* extension, std::string& name,
                              TFileHandle& handle);
// Opens the existing regular file `path` for reading and appending and marks it in use. It
// follows no link and never waits on a pipe or a device: anything but a regular file is
// refused, and so is a file other than `expected` when that is given.
CFileResult OpenLogFile(const std::string& path, const CFileId* expected, TFileHandle& handle);
// Opens the file at `path` as OpenLogFile does, only while it is what a rotation leaves at a
// log's name: an empty regular file with one name, no link, owned by the process's user
// (Windows: the owner is not looked at), that no live log holds. Anything else is refused and
// left alone. It is taken under the placement lock of `path` (PlaceLogFile), so that no
// placement replaces it meanwhile, and only while `path` still leads to it once it is marked
// in use (else eTakenMeanwhile: a rotation renamed it meanwhile).
CFileResult OpenRotatedFile(const std::string& path, TFileHandle& handle);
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
// One attempt at appending `length` bytes, one system call: how many reached the file, 0 when
// none did for whatever reason. The road of almost every message; when it puts fewer,
// WriteToFile goes on with the rest and says why it stops.
std::size_t WriteOnce(TFileHandle handle, const char* data, std::size_t length);
// Closes a handle of this layer; kNoFile is ignored.
void CloseFile(TFileHandle handle);
// Gives the open log file `handle`, now named `from`, the name `to`. Nothing but a stale entry
// is ever replaced: a regular file that no live log holds, or a link (the link itself, never
// what it leads to). A directory or a link to one, a pipe or a device at `to` fails with
// eDirectory, eDirectoryLink or eSpecial, a live log with eInUse, and a file whose liveness
// cannot be told (it cannot be opened, the placement lock cannot be had) with eUnsure, all
// before anything is touched; when nothing is at `to`, a file that appears there meanwhile is
// not replaced either. A stale entry is looked at and replaced under a lock of that one entry,
// whatever its spelling, waited for at most a few seconds (then eMoveUnderWay). Another file
// system: eCrossDevice. Windows: another program that holds the file at `to` open without
// sharing its deletion: eHeldOpen. The file is renamed while it stays open: `handle` is on the
// same file afterwards, moved or not.
CFileResult PlaceLogFile(TFileHandle handle, const std::string& from, const std::string& to);
// Copies everything the open log file `handle` holds into a new file beside `to`, then gives
// that file the name `to` as PlaceLogFile does. The copy goes in blocks of a fixed size, in
// bounded memory whatever the file's size; on Linux it has no name until it is whole (where the
// file system allows), elsewhere a name recognisable as a copy under way (see
// RemoveLeftoverCopies); Windows: marked to be deleted when closed until it is whole, so that
// even a crash leaves nothing. What is at `to` is looked at before anything is made: a move that
// cannot be made touches nothing. `copy` gets the new file's handle; on failure nothing is left
// behind.
CFileResult CopyLogFile(TFileHandle handle, const std::string& to, TFileHandle& copy);
// Removes the copies under way of a log named `to` that an ended process left beside it (a
// crash during a copy). What shows a file to be such a leftover, all of it: its name is
// `to` + ".partial-" + a process number + "-" + an attempt number (decimal digits), the name
// itself is a regular file (no link followed) with that one name, owned by the process's user,
// bearing the mark of a copy under way (POSIX: no permission bits at all, as a copy has until it
// is whole), and no live log holds it (its process ended). Anything else of such a name is a
// user's and stays. Windows: a copy is deleted when closed, none is left and none bears the
// mark, so nothing is removed. Called by CopyLogFile before its copy.
void RemoveLeftoverCopies(const std::string& to);
// Removes the open log file `handle` from its name `path`, while that name still leads to it;
// true when removed. The handle stays open on the file.
bool RemoveLogFile(TFileHandle handle, const std::string& path);
// Removes the file `path` only while it is still the file `identity` names; true when removed.
// Windows: a file that a live log holds is not removed (its guard refuses the deletion).
bool RemoveOwnFile(const std::string& path, const CFileIdentity& identity);
// `path` made absolute against the working directory now, with no "." or ".." component: a
// ".." is resolved on the file system (where the parent of a link is not the text's parent),
// so the name still leads to the same place; the path itself when it cannot be made. Windows: a
// name with the long-name prefix (\\?\) is kept exactly as given.
std::string MakeAbsoluteName(const std::string& path);
// The directory part of an absolute name, by text alone: everything before its last separator.
std::string DirectoryOfName(const std::string& path);
// The bytes a line end is stored as in a text file: "\n" on POSIX, "\r\n" on Windows.
const char* TextLineEnd();

// A monotonic clock that is cheap to read, to a few milliseconds: for deciding whether a
// periodic check is due.
std::chrono::nanoseconds CoarseMonotonicTime();

}  // namespace NLogOs
