// Points in the log layer where a test makes an interleaving or a fault happen every time: a
// second host's move that comes just then, a copy that stops in the middle. They exist only in
// the layer's test build (LOGGING_TEST_SEAMS), never in the plug-in; there, unset, each is one
// test of a null pointer or a zero on a move's road, never on a message's.
#pragma once

#ifdef LOGGING_TEST_SEAMS

#include <chrono>
#include <string>

namespace NLogOs::NSeams {

// Called with the final name when a placement found it free, just before it renames without
// replacing: what the test puts there meanwhile must not be replaced.
extern void (*g_AtFreeName)(const std::string& to);
// Called with the final name when a placement found a stale entry there and is about to take
// the placement lock for the look and the replacement: a second placement started now waits.
extern void (*g_AtDirectoryLock)(const std::string& to);
// Called with the final name when a placement looked at the entry there and is about to open
// it to see whether a live log holds it: what the test puts there meanwhile is met.
extern void (*g_AtLivenessCheck)(const std::string& to);
// Called with the final name when a placement found the entry there stale, just before it
// replaces it: a second placement started now must not replace the same entry too.
extern void (*g_BeforeReplace)(const std::string& to);
// Called with the name when a take-up of a rotated file has opened and marked the file there,
// just before it looks that the name still leads to it: a rotation that comes now must be met.
extern void (*g_AtTakeUp)(const std::string& path);
// Called after each block a copy wrote, with the bytes copied so far.
extern void (*g_AfterCopyBlock)(unsigned long long copied);
// While true, a copy is made under a name from the start, as where the file system has no
// unnamed files.
extern bool g_NoUnnamedCopies;
// While above zero, how long a placement waits for the placement lock (else a few seconds).
extern std::chrono::milliseconds g_PlacementWait;
// While above zero, a placement answers that the final name is on another file system, one per
// placement, as a move to another volume does.
extern int g_CrossDevicePlacements;
// Windows: called with the file's name when the rename or removal of a log's own file has given
// up the file's guard and not yet opened the handle that renames or removes it.
extern void (*g_AtUnguarded)(const std::string& name);
// While not 0, every look-up of a name's identity fails with this system error number.
extern unsigned long g_NameLookUpError;
// While true, a placement finds no rename that never replaces (as on libfuse file systems) and
// goes by a second name (POSIX).
extern bool g_NoRenameNoReplace;

// Every seam above unset again, as it is before any test sets one.
void ResetAll();

}  // namespace NLogOs::NSeams

#endif
