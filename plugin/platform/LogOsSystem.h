// The primitives of the log layer: the few system calls that the layer's protocol (LogOs.cpp)
// is written in, one body per system (LogOs_posix.cpp, LogOs_win32.cpp). Each answers the
// system's own error number (errno, or GetLastError on Windows), 0 when it succeeded, and never
// words: the protocol words every outcome in one table, with SystemText for the system's part.
// Private to the layer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "LogOs.h"

namespace NLogOs::NSystem {

// A system error number; 0 for none.
using TError = unsigned long;

// What the protocol needs to tell apart among the system's errors.
enum class TErrorKind {
  eNone,
  eNotFound,     // nothing at the name (a directory on the way missing too)
  eExists,       // the name is taken
  eCrossDevice,  // a rename between file systems
  eLocked,       // another handle holds the lock asked for
  eSharing,      // another program holds the file open in a way that forbids the call
  eNotRegular,   // a link (or what is no regular file) where a regular file is opened
  eInterrupted,  // a signal came first: the call is made again
  eOther
};
TErrorKind KindOf(TError error);
// The system's own text for `error`, without a line end or a final full stop.
std::string SystemText(TError error);

// What stands at a name, looked at without following a link at the name itself.
enum class TEntry { eNothing, eRegular, eDirectory, eDirectoryLink, eLink, eSpecial };
// eNothing with 0 when nothing is there; the error when it cannot be looked at.
TError LookAt(const std::string& path, TEntry& entry);

// The identity of the file the name leads to (a link followed).
TError StatName(const std::string& path, CFileIdentity& identity);
// What the handle tells of its file.
struct CHandleStat {
  CFileIdentity m_Identity;
  bool m_bRegular = false;  // a regular file on a disk, not a directory, link, pipe or device
  bool m_bDirectory = false;
  bool m_bOwn = false;  // owned by the process's user (Windows: always, by its access list)
  // Bears the mark of a named copy not yet whole (CreateCopy, until KeepCopy): POSIX, no
  // permission bits at all; Windows, never (such a copy is deleted when closed).
  bool m_bCopyUnderWay = false;
};
TError StatHandle(TFileHandle handle, CHandleStat& stat);

// A new file at `path`, exclusively (never through an entry or link there), owner-only, opened
// for reading and appending. Not yet marked live (MarkLive).
TError CreateNew(const std::string& path, TFileHandle& handle);
// A new file PREFIX + unique part + SUFFIX in the system's directory for temporary files, as
// CreateNew makes it; `name` gets its absolute name, `directory` the directory tried (also on
// failure).
TError CreateTemp(const std::string& prefix, const std::string& suffix, std::string& name,
                  std::string& directory, TFileHandle& handle);
// Opens what is at `path`, never through a link, never waiting on a pipe or device: for reading
// and appending, or (`bLookOnly`) only to look at it and try its live mark.
TError OpenExisting(const std::string& path, bool bLookOnly, TFileHandle& handle);
// Marks the open file as a live log, for as long as the handle is open; an error of kind
// eLocked when another handle holds the mark.
TError MarkLive(TFileHandle handle);
// Whether the lock that made MarkLive answer eLocked on `handle` is this layer's, not another
// program's: POSIX, where the system has open-file-description locks, a live mark is an
// advisory flock (what other programs such as the `flock` tool take too) plus a shared
// byte-range lock at a fixed offset far beyond any file's end that only this layer takes;
// without such locks, true. Windows: true (no other program takes the live mark there).
bool IsMarkedByLayer(TFileHandle handle);
void Close(TFileHandle handle);

// Reads at most `size` bytes at `offset`; `got` 0 at the end of the file.
TError ReadAt(TFileHandle handle, unsigned long long offset, char* data, std::size_t size,
              std::size_t& got);
// One call appending at most `length` bytes; `put` tells how many reached the file (some may
// have, even when it fails).
TError WriteOnce(TFileHandle handle, const char* data, std::size_t length, std::size_t& put);

// Renames the open file `handle`, now at `from`, to `to`, through the handle where the system
// can (Windows), else by the name `from`. Without `bReplace` nothing at `to` is ever replaced,
// an entry arriving meanwhile included (kind eExists); with it the entry there is.
TError RenameHeld(TFileHandle handle, const std::string& from, const std::string& to,
                  bool bReplace);
// Removes the open file `handle` from its name `path`, while that name still leads to it (by
// the one rule of the same file, CFileId).
TError RemoveHeld(TFileHandle handle, const std::string& path);

// Removes the entry `path` itself (a link, never what it leads to).
TError RemoveEntry(const std::string& path);

// A new file for a copy in the directory of `to`, with no name at all (POSIX, where the file
// system has such files): an error when there is none.
TError OpenUnnamedBeside(const std::string& to, TFileHandle& handle);
// A new file for a copy at `name`, as CreateNew makes it but opened for writing at its position
// and marked as a copy under way (CHandleStat::m_bCopyUnderWay); on Windows marked to be deleted
// when closed, so that a copy never made whole leaves nothing.
TError CreateCopy(const std::string& name, TFileHandle& handle);
// Gives the unnamed copy `handle` the free name `name`; never replaces (kind eExists).
TError NameUnnamed(TFileHandle handle, const std::string& name);
// The copy is whole: it loses the mark of a copy under way, is kept when closed (Windows) and
// is opened for appending from now on;
// `handle` may be replaced by another on the same file, marked live.
TError KeepCopy(TFileHandle& handle);
// Copies at most `size` bytes from `from` at `offset` to the position of `to`; `copied` 0 at
// the end of `from`.
TError CopyBlock(TFileHandle from, TFileHandle to, unsigned long long offset, std::size_t size,
                 std::size_t& copied);

// The names in the directory of `to` that begin with `stem`, each with the directory joined.
void ListBeside(const std::string& to, const std::string& stem, std::vector<std::string>& names);
// This process's number.
unsigned long ProcessNumber();

// The 64-bit FNV-1a hash of `bytes`: a value the code fixes, the same in a 32- and a 64-bit
// process (std::hash is neither fixed nor of one width), for names that processes share.
std::uint64_t FixedHash(const std::string& bytes);

// Whether a rename may replace a file that this process holds open (POSIX); Windows refuses it.
extern const bool kRenameReplacesOpenFile;

// The lock under which moves of every log, from any process of the user, look at one final
// name and replace what is there, one at a time. Try takes it at once or answers an error of
// kind eLocked.
class CPlacementLock {
 public:
  CPlacementLock() = default;
  ~CPlacementLock();
  CPlacementLock(const CPlacementLock&) = delete;
  CPlacementLock& operator=(const CPlacementLock&) = delete;
  // Opens the lock of the entry `to` (once); then takes it when it is free.
  TError Try(const std::string& to);
  // After Try answered eLocked: whether a placement of this layer holds the lock, not another
  // program (POSIX: the lock is the directory's advisory lock, which any program may take).
  bool IsHeldByLayer() const;

 private:
  std::intptr_t m_Lock = -1;
  bool m_bHeld = false;
};

}  // namespace NLogOs::NSystem
