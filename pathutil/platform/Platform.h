// The per-OS layer of the path utilities: the few operating-system calls that the script
// engine does not cover. Platform_win32.cpp holds the Win32 form, Platform_posix.cpp the form for
// every POSIX system; the build picks one. Private to the path library.
#pragma once

#include <string>

namespace NPlatform {

// Names differ from the Win32 functions they wrap, whose names windows.h turns into macros.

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

// The longest absolute name, in bytes, that the system's file calls take (PATH_MAX on POSIX,
// MAX_PATH on Windows); an entry whose whole name is this long or longer cannot be reached.
unsigned LongestPathName();
// Whether an entry of exactly the name `path` exists (a link itself counts, whatever it leads
// to). Answers by the name's own bytes, without the engine's encoding in between.
bool EntryExists(const std::string& path);

// Why the directory `directory` cannot be read (opened to list its entries), in the system's
// words; "" when it can be, and when it is no directory or does not exist (nothing to list).
std::string WhyDirectoryUnreadable(const std::string& directory);

// The longest name of one directory entry.
constexpr unsigned kLongestEntryName = 255;

}  // namespace NPlatform
