// Points in the log layer where a test makes an interleaving or a fault happen every time: a
// second host's move that comes just then, a copy that stops in the middle, a reopening that
// fails. Nothing but tests sets them; unset, each is one test of a null pointer or a zero on a
// move's road, never on a message's.
#pragma once

#include <string>

namespace NLogOs::NSeams {

// Called with the final name when a placement found it free, just before it renames without
// replacing: what the test puts there meanwhile must not be replaced.
extern void (*g_AtFreeName)(const std::string& to);
// Called with the final name when a placement found a stale entry there and is about to lock
// the directory for the look and the replacement: a second placement started now must wait.
extern void (*g_AtDirectoryLock)(const std::string& to);
// Called with the final name when a placement looked at the entry there (lstat) and is about to
// open it to see whether a live log holds it: what the test puts there meanwhile is met.
extern void (*g_AtLivenessCheck)(const std::string& to);
// Called with the final name when a placement found the entry there stale, just before it
// replaces it: a second placement started now must not replace the same entry too.
extern void (*g_BeforeReplace)(const std::string& to);
// Called after each block a copy wrote, with the bytes copied so far.
extern void (*g_AfterCopyBlock)(unsigned long long copied);
// While true, a copy is made under a name from the start, as where the file system has no
// unnamed files.
extern bool g_NoUnnamedCopies;
// Windows: while above zero, the reopening of a log's file after its rename fails (as when
// another process opened the file meanwhile without sharing it), one per reopening.
extern int g_ReopenFailures;

}  // namespace NLogOs::NSeams
