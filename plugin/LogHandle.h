// CLogHandle: the one owner of a log's file. It holds the log layer's handle on the file and
// what the log knows of the file (which one it is, how big it was at the last check, whether it
// is a temporary file of this app), and it is the only way to the file: every open, write,
// read-back, re-make, take-up, rename and copy goes through it. It knows no name of its own:
// the log names the file, and a handle's operations take the name the file has now.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>

#include "LogNames.h"
#include "platform/LogOs.h"

class CLogHandle {
 public:
  // No file.
  CLogHandle() = default;
  CLogHandle(CLogHandle&& other) noexcept { *this = std::move(other); }
  CLogHandle& operator=(CLogHandle&& other) noexcept;
  CLogHandle(const CLogHandle&) = delete;
  CLogHandle& operator=(const CLogHandle&) = delete;
  ~CLogHandle() { Close(); }

  // ---- Making and opening: each leaves `made` on the file, or unchanged on failure.
  // A new file at `name` (absolute), exclusively and owner-only.
  static NLogOs::CFileResult Create(const std::string& name, CLogHandle& made);
#ifdef LOGGING_TEST_SEAMS
  // The existing regular file `name` (absolute), for appending, never through a link. Test
  // builds only: the plug-in never opens an existing file as a log.
  static NLogOs::CFileResult OpenExisting(const std::string& name, CLogHandle& made);
#endif
  // What a log's temporary file was made as.
  struct CTemporaryName {
    std::string m_Given;     // the name handed out: absolute, or the fallback's "./..." form
    std::string m_Absolute;  // the file's absolute name
    // Why the directory for temporary files could not take it, when the fallback serves.
    std::string m_FallbackReason;
  };
  // A new temporary file STEM + unique part + "." + EXTENSION in the directory for temporary
  // files, else the first free name of the fallback series in the working directory, the same
  // whatever STEM: kFallbackStem + number + "." + EXTENSION (LogNames.h). It is a temporary
  // file of this app: removed by RemoveTemporaryFiles unless it has moved.
  static NLogOs::CFileResult CreateTemporary(const char* stem, const char* extension,
                                             CTemporaryName& name, CLogHandle& made);
  // Removes every temporary file made by CreateTemporary, in the order made, while its name
  // still leads to that very file; a file moved away, or replaced by another, is passed over.
  static void RemoveTemporaryFiles();

  bool IsOpen() const {
    return m_Handle != NLogOs::kNoFile;
  }
  void Close();

  // Appends `length` bytes; how many reached the file, with `reason` set when fewer did.
  std::size_t Write(const char* text, std::size_t length, std::string& reason) {
    const std::size_t put = NLogOs::WriteToFile(m_Handle, text, length, reason);
    m_Unverified += put;
    return put;
  }

  // One attempt at appending `length` bytes (one system call); how many reached the file.
  std::size_t WriteOnce(const char* text, std::size_t length) {
    const std::size_t put = NLogOs::WriteOnce(m_Handle, text, length);
    m_Unverified += put;
    return put;
  }

  // Whether the file is due to be checked now: `interval` since the last check, or much written.
  bool IsCheckDue(std::chrono::nanoseconds interval) const {
    return IsCheckDueAt(NLogOs::CoarseMonotonicTime(), interval);
  }
  // The same at the clock reading `now`. A reading earlier than the last check's (a clock that
  // stepped back) is due too: else no check would come until the clock passed it again.
  bool IsCheckDueAt(std::chrono::nanoseconds now, std::chrono::nanoseconds interval) const {
    return m_Unverified > kMaxUnverified || now < m_LastCheck || now - m_LastCheck >= interval;
  }
  // What a check of the file at its name found.
  enum TCheck {
    eAtName,        // the file is still at `name`
    eCannotTell,    // the name cannot be looked at now: the file may still be there
    eRenamed,       // it has gone from `name` but is still a file elsewhere: nothing is lost
    eRenamedAlone,  // the same with nothing at `name`, for less than the wait: the rotation
                    // that renamed it may make its new file there any moment
    eDeleted,       // it was deleted: `lost` got what was written to it since the last check
    eNoFile         // there is no file (nothing is open)
  };
  // Checks that `name` still leads to the file and takes its size as checked. A file renamed
  // with nothing left at `name` is eRenamedAlone from the first check that finds it so until
  // `renameWait` has passed, then eRenamed.
  TCheck Check(const std::string& name, std::chrono::nanoseconds renameWait, std::string& lost);
  // Whether `name` leads to this very file.
  bool IsFileAt(const std::string& name) const;

  // Takes up the file that a rotation left at `name` (an empty regular file of the process's
  // user with one name, no link, held by no live log) in place of this one.
  NLogOs::CFileResult TakeUpRotated(const std::string& name);
  // Renames the file from `from` to `to` (PlaceLogFile of the log layer).
  NLogOs::CFileResult Place(const std::string& from, const std::string& to);
  // Copies the file to a new one that then takes the name `to` (CopyLogFile); `copy` gets it.
  NLogOs::CFileResult CopyTo(const std::string& to, CLogHandle& copy) const;
  // Removes the file at `name` while it is this one.
  bool RemoveAt(const std::string& name) const;
  // Takes the file as moved to its new name: no temporary file of this app any more, its
  // identity as the handle tells it now, and checked now.
  void Settle();
  bool IsTemporary() const {
    return m_bTemporary;
  }

 private:
  // Takes `handle` as the file, checked now.
  void Take(NLogOs::TFileHandle handle);

  // Beyond this much text written since the last check, the file is due at once, so what a
  // recovery reads back stays small whatever the message rate.
  static constexpr unsigned long long kMaxUnverified = 1 << 20;

  // Invariants: with no file, m_Handle is kNoFile and the rest is as constructed. With one,
  // m_Id is the file's identity, taken through the handle when it was opened; m_CheckedSize
  // is its size at the last check (what lies beyond was written since, and m_Unverified
  // counts it), m_LastCheck that check's time on the coarse clock; m_bAlone that checks since
  // m_FoundAlone found it renamed with nothing at its name; m_bTemporary tells that
  // the file was made by CreateTemporary and has not moved since.
  NLogOs::TFileHandle m_Handle = NLogOs::kNoFile;
  NLogOs::CFileId m_Id;
  unsigned long long m_CheckedSize = 0;
  unsigned long long m_Unverified = 0;
  std::chrono::nanoseconds m_LastCheck{};
  std::chrono::nanoseconds m_FoundAlone{};  // when a check first found it eRenamedAlone
  bool m_bAlone = false;                    // since then, renamed with nothing at its name
  bool m_bTemporary = false;
};
