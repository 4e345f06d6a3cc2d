// CLogFile: one log file of the Logging app, written through the standard file stream it
// derives from. A log starts under a temporary name and is moved into a directory of the
// script's choice by MoveTo.
#pragma once

#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>

#include "FilePath.h"
#include "Platform.h"

class CLogFile : public std::basic_ofstream<char> {
 public:
  // The stream not yet open, not temporary, with an empty path.
  explicit CLogFile(bool bDebug);

  // The file's current name, in native form; "" before the file is opened.
  std::string GetPath() const { return m_Path; }

  // The log's final name in a directory: "zorvdbg.log" for the debug log, else "zorv.log".
  const char* GetFinalName() const { return m_bDebug ? "zorvdbg.log" : "zorv.log"; }

  // Moves the log into `directory` and goes on writing there.
  //   - `directory` equal to the log's own directory (exact text): nothing happens at all.
  //   - first move (still under the temporary name): the file is renamed to the final name in
  //     `directory`, replacing a file of that name.
  //   - later moves: the file is copied into `directory` under its name, replacing a file of
  //     that name; the earlier copy stays where it was.
  // Results: true when the log now lies in `directory` (or already did). False when the move
  // could not be completed (the rename or copy failed, or the file cannot be opened at the new
  // place): the log then stays where it was, open for appending, with its name and temporary
  // mark unchanged, so no later message is lost. Reports nothing itself; the path operations
  // report their own failures.
  bool MoveTo(CFilePath directory);

  // Opens the stream on m_Path for appending, clearing any error state of an earlier failed
  // write or open, so the log writes again.
  bool Reopen();

  // Appends `length` bytes of `text` and flushes them, losing nothing the log is given:
  //   - what the file cannot take now (a full disk) is kept and written, before anything
  //     newer, by the next append that succeeds;
  //   - a file that vanished from under the stream (deleted, its directory removed or
  //     replaced) is noticed within m_VerifyInterval, or at the next move or close, and made
  //     anew at its name (or, where that cannot be, under a fresh temporary name, which the
  //     next move treats like any temporary log), with everything written since the last
  //     check, which the lost file alone held.
  // The first failure of a run of failures is reported as an error message; the next append
  // that writes everything ends the run. A message sent while the log itself reports (the
  // report, which reaches this log's own listener) is kept and written after it.
  void Append(const char* text, std::size_t length) {
    // The road of almost every message, made inline at the caller so that the stack under the
    // file's system call stays shallow: straight from the caller's text into the file.
    if (!m_bBusy && !IsCheckDue() && m_Pending.empty() && is_open()) {
      if (Put(text, length)) {
        m_Identity.m_Size += length;
        return;
      }
      RecoverFailedPut(text, length);
      return;
    }
    AppendWithCheck(text, length);
  }

  // Checks now that the stream still writes the file at m_Path, and recovers as Append does
  // when it does not; the recovery is reported.
  void CheckFile();

  // Remembers which file the stream writes, after it was opened at m_Path, and keeps a
  // handle on it through which the text written since the last check can be read back.
  void Watch();

  bool m_bTemporary = false;  // still under its temporary name
  bool m_bDebug;              // the debug log (chooses the final name)
  CFilePath m_Path;           // current name in native form; empty until opened

  // The longest time between two checks that the file is still at its name. A check costs a
  // system call, so it is not made for every message.
  std::chrono::nanoseconds m_VerifyInterval = std::chrono::milliseconds(100);

  ~CLogFile() override;

 private:
  // Beyond this much text written since the last check, the file is checked at once, so what
  // a recovery reads back stays small whatever the message rate.
  static constexpr unsigned long long kMaxUnverified = 1 << 20;

  // Whether the file is to be checked before the next write, or a failure is being overcome.
  bool IsCheckDue() const {
    return m_bFailing || m_Identity.m_Size - m_CheckedSize > kMaxUnverified ||
           NPlatform::CoarseMonotonicTime() - m_LastCheck >= m_VerifyInterval;
  }
  // Writes `length` bytes of `data` and flushes them; false when the file did not take them all.
  // Straight into the file buffer and out to the file: the stream's own write and flush add a
  // sentry and state bookkeeping to every message.
  bool Put(const char* data, std::size_t length) {
    std::basic_filebuf<char>* buffer = rdbuf();
    const auto size = static_cast<std::streamsize>(length);
    if (good() && buffer->sputn(data, size) == size && buffer->pubsync() == 0) {
      return true;
    }
    setstate(std::ios::badbit);
    return false;
  }
  // Append's other roads: after the write of `text` failed, and when a check is due or text is
  // pending.
  void RecoverFailedPut(const char* text, std::size_t length);
  void AppendWithCheck(const char* text, std::size_t length);
  // Writes `m_Pending` and removes from it what the file took. Returns "" or what went wrong.
  std::string WritePending();
  // After a write of m_Pending failed: removes from it what reached the file anyway, and
  // reopens the stream. Returns what went wrong.
  std::string TakeFailedWrite();
  // The check of CheckFile; returns "" or the text of the recovery to report.
  std::string Verify();
  void Report(const std::string& problem);
  // Closes the read-back handle.
  void ReleaseReadBack();

  NPlatform::TFileIdentity m_Identity;  // the file the stream writes, as last seen
  bool m_bWatched = false;              // m_Identity is known
  // A read-only handle on the file the stream writes, and the file's size at the last check:
  // what lies beyond it was written since, and only that file held it then. A file that
  // vanishes gives it back through the handle, so nothing is copied aside per message.
  NPlatform::TReadBackHandle m_ReadBack = NPlatform::kNoReadBack;
  unsigned long long m_CheckedSize = 0;
  std::string m_Pending;                   // given, not yet in the file
  bool m_bFailing = false;                 // a failure was reported and not yet overcome
  bool m_bBusy = false;                    // inside Append
  std::chrono::nanoseconds m_LastCheck{};  // on the per-OS layer's coarse monotonic clock
};
