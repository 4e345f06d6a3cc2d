// The per-OS layer of the path utilities and the logging plug-in: the few operating-system
// calls that the script engine does not cover. Platform_win32.cpp holds the Win32 form,
// Platform_posix.cpp the form for every POSIX system; the build picks one.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace NPlatform {

// Names differ from the Win32 functions they wrap, whose names windows.h turns into macros.

// Creates a new, empty file exclusively (never through an existing name or a link planted at
// it), readable and writable by its owner only, named PREFIX + unique part + "." + EXTENSION
// in the system's directory for temporary files. Returns its name, or "" when no such file
// could be created there.
std::string CreateTempFile(const char* prefix, const char* extension);

// The outcome of CreateNewFile.
enum class TCreateResult { eCreated, eExists, eFailed };
// Creates `path` exclusively as a new, empty file readable and writable by its owner only.
TCreateResult CreateNewFile(const std::string& path);

// The system's short form of `path` when it fits `bufferSize` characters (terminator
// included); false when there is none (call failed, or a longer buffer would be needed).
// Systems without short names answer false.
bool QueryShortPathName(const std::string& path, std::string& shortPath, unsigned bufferSize);

// Whether `path` is a UNC name: two backslashes followed by a server name, or the
// "\\?\UNC\" form. The same textual rule on every system.
bool IsUNCPath(const std::string& path);

// Gives every user full access to the file or directory `objectName`: on Windows a new access
// list with one entry for the world group; on POSIX read, write and execute for owner, group
// and others. Opening access is the purpose of this call. False when the object does not
// exist or its access cannot be changed.
bool GrantEveryoneFullAccess(const char* objectName);

// The process's working directory in the system's own form; "" when the system cannot give
// it (including a directory longer than `bufferSize` on systems with a fixed buffer).
std::string QueryWorkingDirectory(unsigned bufferSize);

// Which file a name leads to, and that file's size.
struct TFileIdentity {
  unsigned long long m_Volume = 0;  // the device or volume that holds it
  unsigned long long m_Index = 0;   // the file's number on that volume
  unsigned long long m_Size = 0;    // bytes
};
// The identity of the file `path` names now; false when it names none (it does not exist, or
// a directory on the way is missing or is not a directory).
bool QueryFileIdentity(const std::string& path, TFileIdentity& identity);

// A read-only handle on a file, through which what was written to it can be read back even
// after its name has gone (the file deleted or renamed, its directory removed or replaced).
// It shares the file with its writers and lets others rename or delete it.
using TReadBackHandle = std::intptr_t;
constexpr TReadBackHandle kNoReadBack = -1;
// Opens the file `path` names for reading back and gives the identity of the file opened;
// kNoReadBack when it cannot be opened or is no regular file (a pipe, a device).
TReadBackHandle OpenReadBack(const std::string& path, TFileIdentity& identity);
// Appends to `text` the file's bytes from `offset` to its end; false when they cannot all be
// read (what was read is kept).
bool ReadBackToEnd(TReadBackHandle handle, unsigned long long offset, std::string& text);
// Closes a handle of OpenReadBack; kNoReadBack is ignored.
void CloseReadBack(TReadBackHandle handle);

// A monotonic clock that is cheap to read, to a few milliseconds: for deciding whether a
// periodic check is due.
std::chrono::nanoseconds CoarseMonotonicTime();

}  // namespace NPlatform
