// The log layer's protocol, the same on every system: how a log's file is made, placed at its
// final name, copied, checked, read back and removed, written in the primitives of
// LogOsSystem.h. Every result is worded here, in MakeResult.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LogOs.h"
#include "LogOsSeams.h"
#include "LogOsSystem.h"

namespace NLogOs {

#ifdef LOGGING_TEST_SEAMS
namespace NSeams {
void (*g_AtFreeName)(const std::string&) = nullptr;
void (*g_AtDirectoryLock)(const std::string&) = nullptr;
void (*g_AtLivenessCheck)(const std::string&) = nullptr;
void (*g_BeforeReplace)(const std::string&) = nullptr;
void (*g_AtTakeUp)(const std::string&) = nullptr;
void (*g_AfterCopyBlock)(unsigned long long) = nullptr;
bool g_NoUnnamedCopies = false;
std::chrono::milliseconds g_PlacementWait{0};
int g_CrossDevicePlacements = 0;
void (*g_AtUnguarded)(const std::string&) = nullptr;
unsigned long g_NameLookUpError = 0;
bool g_NoRenameNoReplace = false;

void ResetAll() {
  g_AtFreeName = nullptr;
  g_AtDirectoryLock = nullptr;
  g_AtLivenessCheck = nullptr;
  g_BeforeReplace = nullptr;
  g_AtTakeUp = nullptr;
  g_AfterCopyBlock = nullptr;
  g_NoUnnamedCopies = false;
  g_PlacementWait = std::chrono::milliseconds(0);
  g_CrossDevicePlacements = 0;
  g_AtUnguarded = nullptr;
  g_NameLookUpError = 0;
  g_NoRenameNoReplace = false;
}
}  // namespace NSeams
#define LOG_SEAM(seam, argument)   \
  do {                             \
    if (NSeams::seam != nullptr) { \
      NSeams::seam(argument);      \
    }                              \
  } while (false)
#else
#define LOG_SEAM(seam, argument) \
  do {                           \
  } while (false)
#endif

using NSystem::TError;
using NSystem::TErrorKind;

CFileResult MakeResult(CFileResult::TCode code, const std::string& systemText) {
  CFileResult result;
  result.m_Code = code;
  switch (code) {
    case CFileResult::eDone:
      break;
    case CFileResult::eExists:
      result.m_Reason = "the name is taken";
      break;
    case CFileResult::eDirectory:
      result.m_Reason = "a directory is in the way";
      break;
    case CFileResult::eDirectoryLink:
      result.m_Reason = "a link to a directory is in the way";
      break;
    case CFileResult::eSpecial:
      result.m_Reason = "a pipe, socket or device is in the way";
      break;
    case CFileResult::eNotFile:
      result.m_Reason = "not a regular file";
      break;
    case CFileResult::eInUse:
      result.m_Reason = "the live log of another host is there";
      break;
    case CFileResult::eHeldOpen:
      result.m_Reason = "another program holds the file there open";
      break;
    case CFileResult::eUnsure:
      result.m_Reason = "cannot tell whether a live log is there";
      break;
    case CFileResult::eTakenMeanwhile:
      result.m_Reason = "another file took the name meanwhile";
      break;
    case CFileResult::eMoveUnderWay:
      result.m_Reason = "another move into that directory is under way";
      break;
    case CFileResult::eDirectoryLocked:
      result.m_Reason = "the directory is locked by another program";
      break;
    case CFileResult::eLockedByProgram:
      result.m_Reason = "another program holds a lock on the file there";
      break;
    case CFileResult::eFull:
      result.m_Reason = "the file takes nothing more";
      break;
    case CFileResult::eNoName:
      result.m_Reason = "no free name";
      break;
    case CFileResult::eCrossDevice:
    case CFileResult::eFailed:
      result.m_Reason = systemText.empty() ? "the system gives no reason" : systemText;
      return result;
  }
  if (code != CFileResult::eDone && !systemText.empty()) {
    result.m_Reason += ": " + systemText;
  }
  return result;
}

bool CFileId::operator==(const CFileId& other) const {
  // A number freed by a deleted file may be given to the next file made on the volume: where
  // both births are known, they tell the two apart. A volume is unknown only where the system
  // cannot say (Wine answers 0 through a handle whose file was renamed through it).
  const auto known = [](unsigned long long a, unsigned long long b) {
    return a == 0 || b == 0 || a == b;
  };
  return m_Index == other.m_Index && known(m_Volume, other.m_Volume) &&
         known(m_Birth, other.m_Birth);
}

namespace {

// The mark of a copy under way: a copy that has to have a name before it is whole is called
// FINAL + kCopyMark + process number + "-" + attempt, and one left behind by an ended process is
// removed by the next copy beside it.
constexpr const char* kCopyMark = ".partial-";
// The block a copy goes in.
constexpr std::size_t kCopyBlock = 1 << 16;
// How long a placement waits for another one at the same final name.
constexpr std::chrono::milliseconds kPlacementWait{10000};

CFileResult Failure(CFileResult::TCode code, TError error) {
  return MakeResult(code, NSystem::SystemText(error));
}

// The final component of an absolute name.
std::string FinalComponent(const std::string& path) {
  const std::string directory = DirectoryOfName(path);
  std::size_t start = directory.size();
  while (start < path.size() && (path[start] == '/' || path[start] == '\\')) {
    ++start;
  }
  return path.substr(start);
}

std::string CopyName(const std::string& to, unsigned attempt) {
  return to + kCopyMark + std::to_string(NSystem::ProcessNumber()) + "-" + std::to_string(attempt);
}

// Whether `mark`, what follows kCopyMark in a name, is PROCESS-ATTEMPT as CopyName makes it.
bool IsCopyName(const std::string& mark) {
  const auto digits = [&](std::size_t from, std::size_t to) {
    return to > from && std::all_of(mark.begin() + static_cast<std::ptrdiff_t>(from),
                                    mark.begin() + static_cast<std::ptrdiff_t>(to),
                                    [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::size_t dash = mark.find('-');
  return dash != std::string::npos && digits(0, dash) && digits(dash + 1, mark.size());
}

// A file opened to be looked at, closed at the end of its scope.
struct CProbe {
  TFileHandle m_Handle = kNoFile;
  ~CProbe() { NSystem::Close(m_Handle); }
};

// What is at a final name, and whether a placement may replace it: done when nothing is there
// (`bFree` set) or a stale entry (a regular file that no live log holds, or a link to anything
// but a directory); else why not. Nothing is changed. A stale regular file stays open in
// `probe`, its live mark held, until the caller lets the probe go.
CFileResult LookAtTarget(const std::string& to, bool& bFree, CProbe& probe) {
  bFree = false;
  NSystem::TEntry entry = NSystem::TEntry::eNothing;
  if (const TError error = NSystem::LookAt(to, entry)) {
    return Failure(CFileResult::eUnsure, error);
  }
  switch (entry) {
    case NSystem::TEntry::eNothing:
      bFree = true;
      return CFileResult();
    case NSystem::TEntry::eLink:
      return CFileResult();
    case NSystem::TEntry::eDirectory:
      return MakeResult(CFileResult::eDirectory);
    case NSystem::TEntry::eDirectoryLink:
      return MakeResult(CFileResult::eDirectoryLink);
    case NSystem::TEntry::eSpecial:
      return MakeResult(CFileResult::eSpecial);
    case NSystem::TEntry::eRegular:
      break;
  }
  // A regular file is stale only when no live log holds it; when that cannot be told, it is
  // taken for a live one.
  LOG_SEAM(g_AtLivenessCheck, to);
  if (const TError error = NSystem::OpenExisting(to, true, probe.m_Handle)) {
    switch (NSystem::KindOf(error)) {
      case TErrorKind::eNotFound:
        bFree = true;  // gone meanwhile
        return CFileResult();
      case TErrorKind::eSharing:
        return Failure(CFileResult::eHeldOpen, error);
      default:
        return Failure(CFileResult::eUnsure, error);
    }
  }
  NSystem::CHandleStat opened;
  if (const TError error = NSystem::StatHandle(probe.m_Handle, opened)) {
    return Failure(CFileResult::eUnsure, error);
  }
  if (!opened.m_bRegular) {
    return MakeResult(opened.m_bDirectory ? CFileResult::eDirectory : CFileResult::eSpecial);
  }
  if (const TError error = NSystem::MarkLive(probe.m_Handle)) {
    if (NSystem::KindOf(error) != TErrorKind::eLocked) {
      return Failure(CFileResult::eUnsure, error);
    }
    return MakeResult(NSystem::IsMarkedByLayer(probe.m_Handle) ? CFileResult::eInUse
                                                               : CFileResult::eLockedByProgram);
  }
  return CFileResult();
}

// The outcome of a failed rename.
CFileResult RenameFailure(TError error) {
  switch (NSystem::KindOf(error)) {
    case TErrorKind::eExists:
      return Failure(CFileResult::eExists, error);
    case TErrorKind::eCrossDevice:
      return Failure(CFileResult::eCrossDevice, error);
    case TErrorKind::eSharing:
      return Failure(CFileResult::eHeldOpen, error);
    default:
      return Failure(CFileResult::eFailed, error);
  }
}

// Renames the open file `handle` from `from` to `to` when nothing is at `to`. Done, eExists
// when something is there (or came meanwhile), or the failure.
CFileResult PlaceAtFreeName(TFileHandle handle, const std::string& from, const std::string& to) {
  NSystem::TEntry entry = NSystem::TEntry::eNothing;
  if (const TError error = NSystem::LookAt(to, entry)) {
    return Failure(CFileResult::eFailed, error);
  }
  if (entry != NSystem::TEntry::eNothing) {
    return MakeResult(CFileResult::eExists);
  }
  LOG_SEAM(g_AtFreeName, to);
  if (const TError error = NSystem::RenameHeld(handle, from, to, false)) {
    return RenameFailure(error);
  }
  return CFileResult();
}

// Takes the placement lock of `to`, waiting a bounded time for another placement to end.
CFileResult LockPlacement(const std::string& to, NSystem::CPlacementLock& lock) {
  LOG_SEAM(g_AtDirectoryLock, to);
  std::chrono::milliseconds limit = kPlacementWait;
#ifdef LOGGING_TEST_SEAMS
  if (NSeams::g_PlacementWait.count() > 0) {
    limit = NSeams::g_PlacementWait;
  }
#endif
  const auto start = std::chrono::steady_clock::now();
  auto pause = std::chrono::microseconds(100);
  while (true) {
    const TError error = lock.Try(to);
    if (error == 0) {
      return CFileResult();
    }
    if (NSystem::KindOf(error) != TErrorKind::eLocked) {
      return Failure(CFileResult::eUnsure, error);
    }
    if (std::chrono::steady_clock::now() - start >= limit) {
      return MakeResult(lock.IsHeldByLayer() ? CFileResult::eMoveUnderWay
                                             : CFileResult::eDirectoryLocked);
    }
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
  }
}

// Renames the open file `handle` from `from` to `to` under the rules of PlaceLogFile.
CFileResult Place(TFileHandle handle, const std::string& from, const std::string& to) {
#ifdef LOGGING_TEST_SEAMS
  if (NSeams::g_CrossDevicePlacements > 0) {
    --NSeams::g_CrossDevicePlacements;
    return MakeResult(CFileResult::eCrossDevice);
  }
#endif
  CFileResult free = PlaceAtFreeName(handle, from, to);
  if (free.m_Code != CFileResult::eExists) {
    return free;
  }
  // Something is there. Looked at and replaced under the placement lock, so that two hosts
  // that both find the same stale file cannot both replace it, the later one the earlier one's
  // live log. Without the lock that cannot be promised: the move fails.
  NSystem::CPlacementLock lock;
  CFileResult locked = LockPlacement(to, lock);
  if (!locked) {
    return locked;
  }
  bool bFree = false;
  CProbe probe;
  CFileResult replaceable = LookAtTarget(to, bFree, probe);
  if (!replaceable) {
    return replaceable;
  }
  if (bFree) {
    free = PlaceAtFreeName(handle, from, to);
    return free.m_Code == CFileResult::eExists ? MakeResult(CFileResult::eTakenMeanwhile) : free;
  }
  // The stale file keeps the probe's live mark until it is replaced, so that nothing takes it
  // as a log meanwhile. Where the system refuses to replace a file that is open, the probe goes
  // first, and the placement lock (which take-ups of a rotated file take too) keeps take-ups
  // away.
  if (!NSystem::kRenameReplacesOpenFile) {
    NSystem::Close(std::exchange(probe.m_Handle, kNoFile));
  }
  LOG_SEAM(g_BeforeReplace, to);
  if (const TError error = NSystem::RenameHeld(handle, from, to, true)) {
    CFileResult failed = RenameFailure(error);
    return failed.m_Code == CFileResult::eExists ? MakeResult(CFileResult::eTakenMeanwhile)
                                                 : failed;
  }
  return CFileResult();
}

// Takes a freshly created file as a log's handle: marked live, else removed again.
CFileResult TakeCreated(TFileHandle made, const std::string& path, TFileHandle& handle) {
  if (const TError error = NSystem::MarkLive(made)) {
    NSystem::RemoveHeld(made, path);
    NSystem::Close(made);
    return Failure(CFileResult::eFailed, error);
  }
  handle = made;
  return CFileResult();
}

}  // namespace

namespace NSystem {

std::uint64_t FixedHash(const std::string& bytes) {
  std::uint64_t value = 0xCBF29CE484222325ull;  // 64-bit FNV-1a
  for (const char c : bytes) {
    value ^= static_cast<unsigned char>(c);
    value *= 0x100000001B3ull;
  }
  return value;
}

}  // namespace NSystem

bool QueryFileIdentity(const std::string& path, CFileIdentity& identity) {
  return LookUpFileIdentity(path, identity) == TFound::eFile;
}

TFound LookUpFileIdentity(const std::string& path, CFileIdentity& identity) {
  TError error = 0;
#ifdef LOGGING_TEST_SEAMS
  error = NSeams::g_NameLookUpError;
#endif
  if (error == 0) {
    error = NSystem::StatName(path, identity);
  }
  if (error == 0) {
    return TFound::eFile;
  }
  return NSystem::KindOf(error) == TErrorKind::eNotFound ? TFound::eNothing : TFound::eCannotTell;
}

bool QueryHandleIdentity(TFileHandle handle, CFileIdentity& identity) {
  NSystem::CHandleStat stat;
  if (handle == kNoFile || NSystem::StatHandle(handle, stat) != 0) {
    return false;
  }
  identity = stat.m_Identity;
  return true;
}

CFileResult CreateLogFile(const std::string& path, TFileHandle& handle) {
  TFileHandle made = kNoFile;
  if (const TError error = NSystem::CreateNew(path, made)) {
    return Failure(
        NSystem::KindOf(error) == TErrorKind::eExists ? CFileResult::eExists : CFileResult::eFailed,
        error);
  }
  return TakeCreated(made, path, handle);
}

CFileResult CreateTempLogFile(const char* prefix, const char* extension, std::string& name,
                              TFileHandle& handle) {
  std::string suffix;
  if (extension != nullptr && *extension != '\0') {
    suffix = std::string(".") + extension;
  }
  std::string made;
  std::string directory;
  TFileHandle file = kNoFile;
  if (const TError error =
          NSystem::CreateTemp(prefix != nullptr ? prefix : "", suffix, made, directory, file)) {
    return MakeResult(CFileResult::eFailed, "\"" + directory + "\": " + NSystem::SystemText(error));
  }
  CFileResult result = TakeCreated(file, made, handle);
  if (result) {
    name = made;
  }
  return result;
}

CFileResult OpenLogFile(const std::string& path, const CFileId* expected, TFileHandle& handle) {
  CProbe opened;
  if (const TError error = NSystem::OpenExisting(path, false, opened.m_Handle)) {
    return Failure(NSystem::KindOf(error) == TErrorKind::eNotRegular ? CFileResult::eNotFile
                                                                     : CFileResult::eFailed,
                   error);
  }
  NSystem::CHandleStat stat;
  if (NSystem::StatHandle(opened.m_Handle, stat) != 0 || !stat.m_bRegular) {
    return MakeResult(CFileResult::eNotFile);
  }
  if (expected != nullptr && !(stat.m_Identity.m_Id == *expected)) {
    return MakeResult(CFileResult::eTakenMeanwhile);
  }
  if (NSystem::MarkLive(opened.m_Handle) != 0) {
    return MakeResult(CFileResult::eInUse);
  }
  handle = std::exchange(opened.m_Handle, kNoFile);
  return CFileResult();
}

CFileResult OpenRotatedFile(const std::string& path, TFileHandle& handle) {
  // Under the placement lock, as placements look at and replace what is at a name: no
  // placement replaces the file while it is taken up, and none is half done when it is opened.
  NSystem::CPlacementLock lock;
  CFileResult locked = LockPlacement(path, lock);
  if (!locked) {
    return locked;
  }
  CProbe opened;
  if (const TError error = NSystem::OpenExisting(path, false, opened.m_Handle)) {
    return Failure(NSystem::KindOf(error) == TErrorKind::eNotRegular ? CFileResult::eNotFile
                                                                     : CFileResult::eFailed,
                   error);
  }
  NSystem::CHandleStat stat;
  if (NSystem::StatHandle(opened.m_Handle, stat) != 0 || !stat.m_bRegular ||
      stat.m_Identity.m_Size != 0 || stat.m_Identity.m_Links != 1 || !stat.m_bOwn) {
    return MakeResult(CFileResult::eTakenMeanwhile);
  }
  if (NSystem::MarkLive(opened.m_Handle) != 0) {
    return MakeResult(CFileResult::eInUse);
  }
  LOG_SEAM(g_AtTakeUp, path);
  // Marked now: the name must still lead to the file opened. A rotation (which takes no lock)
  // may have renamed it meanwhile, and what is at the name now is another file.
  CFileIdentity there;
  if (NSystem::StatName(path, there) != 0 || !(there.m_Id == stat.m_Identity.m_Id)) {
    return MakeResult(CFileResult::eTakenMeanwhile);
  }
  handle = std::exchange(opened.m_Handle, kNoFile);
  return CFileResult();
}

bool ReadBackToEnd(TFileHandle handle, unsigned long long offset, std::string& text) {
  if (handle == kNoFile) {
    return false;
  }
  char buffer[1 << 14];
  while (true) {
    std::size_t got = 0;
    const TError error = NSystem::ReadAt(handle, offset, buffer, sizeof buffer, got);
    if (error != 0 && NSystem::KindOf(error) == TErrorKind::eInterrupted) {
      continue;
    }
    if (error != 0) {
      return false;
    }
    if (got == 0) {
      return true;
    }
    text.append(buffer, got);
    offset += got;
  }
}

std::size_t WriteToFile(TFileHandle handle, const char* data, std::size_t length,
                        std::string& reason) {
  std::size_t written = 0;
  while (written < length) {
    std::size_t put = 0;
    const TError error = NSystem::WriteOnce(handle, data + written, length - written, put);
    written += put;
    if (error != 0 && NSystem::KindOf(error) == TErrorKind::eInterrupted) {
      continue;
    }
    if (error != 0) {
      reason = NSystem::SystemText(error);
      break;
    }
    if (put == 0) {
      reason = MakeResult(CFileResult::eFull).m_Reason;
      break;
    }
  }
  return written;
}

void CloseFile(TFileHandle handle) {
  if (handle != kNoFile) {
    NSystem::Close(handle);
  }
}

CFileResult PlaceLogFile(TFileHandle handle, const std::string& from, const std::string& to) {
  return Place(handle, from, to);
}

CFileResult CopyLogFile(TFileHandle handle, const std::string& to, TFileHandle& copy) {
  // What is at the final name is looked at first, so that a move that cannot be made leaves
  // even the directory as it was.
  bool bFree = false;
  CFileResult result;
  {
    CProbe probe;  // let go at once: the placement at the end looks again
    result = LookAtTarget(to, bFree, probe);
  }
  if (!result) {
    return result;
  }
  RemoveLeftoverCopies(to);
  // The copy being made: removed and closed unless it is kept, whatever ends the copy (an
  // exception included).
  struct CCopy {
    TFileHandle m_Handle = kNoFile;
    std::string m_Name;
    ~CCopy() {
      if (m_Handle != kNoFile) {
        if (!m_Name.empty()) {
          NSystem::RemoveHeld(m_Handle, m_Name);
        }
        NSystem::Close(m_Handle);
      }
    }
  } made;
  bool bUnnamed = true;
#ifdef LOGGING_TEST_SEAMS
  bUnnamed = !NSeams::g_NoUnnamedCopies;
#endif
  if (!bUnnamed || NSystem::OpenUnnamedBeside(to, made.m_Handle) != 0) {
    made.m_Handle = kNoFile;
    for (unsigned attempt = 0;; ++attempt) {
      if (attempt == 1000) {
        return MakeResult(CFileResult::eNoName);
      }
      const std::string name = CopyName(to, attempt);
      const TError error = NSystem::CreateCopy(name, made.m_Handle);
      if (error == 0) {
        made.m_Name = name;
        break;
      }
      made.m_Handle = kNoFile;
      if (NSystem::KindOf(error) != TErrorKind::eExists) {
        return Failure(CFileResult::eFailed, error);
      }
    }
  }
  if (const TError error = NSystem::MarkLive(made.m_Handle)) {
    return Failure(CFileResult::eFailed, error);
  }
  for (unsigned long long copied = 0;;) {
    std::size_t put = 0;
    const TError error = NSystem::CopyBlock(handle, made.m_Handle, copied, kCopyBlock, put);
    if (error != 0 && NSystem::KindOf(error) == TErrorKind::eInterrupted) {
      continue;
    }
    if (error != 0) {
      return Failure(CFileResult::eFailed, error);
    }
    if (put == 0) {
      break;
    }
    copied += put;
    LOG_SEAM(g_AfterCopyBlock, copied);
  }
  if (made.m_Name.empty()) {
    // Whole now: given the final name itself, never a name beside it that a crash could leave
    // behind. A link never replaces: at once when the name is free, else under the placement
    // lock, after the stale entry there is looked at again and removed.
    const auto keepAtFinalName = [&]() {
      if (const TError error = NSystem::KeepCopy(made.m_Handle)) {
        made.m_Name = to;
        return Failure(CFileResult::eFailed, error);
      }
      copy = std::exchange(made.m_Handle, kNoFile);
      return CFileResult();
    };
    if (bFree) {
      const TError error = NSystem::NameUnnamed(made.m_Handle, to);
      if (error == 0) {
        return keepAtFinalName();
      }
      if (NSystem::KindOf(error) != TErrorKind::eExists) {
        return Failure(CFileResult::eFailed, error);
      }
    }
    NSystem::CPlacementLock lock;
    CFileResult locked = LockPlacement(to, lock);
    if (!locked) {
      return locked;
    }
    // As in a placement, the stale file keeps the probe's live mark until the copy has its
    // name, except where the system removes no file that is open.
    CProbe probe;
    CFileResult replaceable = LookAtTarget(to, bFree, probe);
    if (!replaceable) {
      return replaceable;
    }
    if (!NSystem::kRenameReplacesOpenFile) {
      NSystem::Close(std::exchange(probe.m_Handle, kNoFile));
    }
    LOG_SEAM(g_BeforeReplace, to);
    if (!bFree) {
      const TError error = NSystem::RemoveEntry(to);
      if (error != 0 && NSystem::KindOf(error) != TErrorKind::eNotFound) {
        return Failure(CFileResult::eFailed, error);
      }
    }
    if (const TError error = NSystem::NameUnnamed(made.m_Handle, to)) {
      return NSystem::KindOf(error) == TErrorKind::eExists
                 ? MakeResult(CFileResult::eTakenMeanwhile)
                 : Failure(CFileResult::eFailed, error);
    }
    return keepAtFinalName();
  }
  if (const TError error = NSystem::KeepCopy(made.m_Handle)) {
    return Failure(CFileResult::eFailed, error);
  }
  result = Place(made.m_Handle, made.m_Name, to);
  if (!result) {
    return result;
  }
  made.m_Name.clear();
  copy = std::exchange(made.m_Handle, kNoFile);
  return result;
}

void RemoveLeftoverCopies(const std::string& to) {
  const std::string stem = FinalComponent(to) + kCopyMark;
  std::vector<std::string> names;
  NSystem::ListBeside(to, stem, names);
  for (const std::string& path : names) {
    if (!IsCopyName(FinalComponent(path).substr(stem.size()))) {
      continue;
    }
    CProbe probe;
    NSystem::CHandleStat stat;
    // Opened without following a link. A copy under way holds its live mark; one whose process
    // ended holds none.
    if (NSystem::OpenExisting(path, true, probe.m_Handle) == 0 &&
        NSystem::StatHandle(probe.m_Handle, stat) == 0 && stat.m_bRegular && stat.m_bOwn &&
        stat.m_bCopyUnderWay && stat.m_Identity.m_Links == 1 &&
        NSystem::MarkLive(probe.m_Handle) == 0) {
      NSystem::RemoveHeld(probe.m_Handle, path);
    }
  }
}

bool RemoveLogFile(TFileHandle handle, const std::string& path) {
  return handle != kNoFile && NSystem::RemoveHeld(handle, path) == 0;
}

bool RemoveOwnFile(const std::string& path, const CFileIdentity& identity) {
  CProbe probe;
  NSystem::CHandleStat stat;
  return NSystem::OpenExisting(path, true, probe.m_Handle) == 0 &&
         NSystem::StatHandle(probe.m_Handle, stat) == 0 && stat.m_bRegular &&
         stat.m_Identity.m_Id == identity.m_Id && NSystem::RemoveHeld(probe.m_Handle, path) == 0;
}

}  // namespace NLogOs
