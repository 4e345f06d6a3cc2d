// CLogFile: one log file of the Logging app. A log starts under a temporary name and is moved
// into a directory of the script's choice by MoveTo.
//
// What a log promises, whatever happens around it:
//
//   1. Nothing that is not the log's own is touched. A log renames, copies over, writes or
//      removes only files it created itself in this process, and the stale entry at a final
//      name that a move replaces: a regular file that no live log holds, or a link (the link
//      itself, never what it leads to). A directory, a link to a directory, a pipe or a device
//      at a final name makes that log's move fail before anything is touched.
//   2. A live log of another host is never replaced: every open log marks its file as in use
//      (the log layer says how), a move refuses to replace a file so marked, and a move to a
//      free name never replaces a file that appears there meanwhile. The refused move fails
//      like any failed move.
//   3. Every file a log creates is created exclusively and owner-only, never through an
//      existing entry or link (the temporary name, a re-made file, a fresh name, the copy of a
//      later move), and the log writes through the handle that creation gave (CLogHandle): no
//      name is looked up a second time (a move renames the open file), and no conversion can
//      change it on the way.
//   4. A log keeps its file whatever the working directory: its name is absolute from the
//      start, with no "." or ".." in it, so GetPath names the file it writes from anywhere, and
//      a "cd", or a directory removed on the way of a "..", changes nothing.
//   5. A failure is a failure, with its reason: a move that cannot be made answers false and
//      leaves the log as it was, writing where it did, with GetMoveProblem saying why; a write
//      the file refuses, or a file that vanished, is reported once, with the system's reason,
//      as a line of its own.
//   6. Bounded and honest: the text kept while the file refuses it is at most kMaxPendingText
//      bytes (or one message, when a single one is longer); messages beyond it are counted,
//      not kept, and the count is reported once the file takes text again.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <streambuf>
#include <string>

#include "FilePath.h"
#include "LogHandle.h"
#include "LogNames.h"

class CLogFile;

// The log's stream buffer: what the insertion operators put is kept in a small buffer and
// handed to the log (CLogFile::Append) when the stream is flushed or the buffer is full.
class CLogBuffer : public std::streambuf {
 public:
  explicit CLogBuffer(CLogFile& log) : m_Log(log) { setp(m_Space, m_Space + sizeof m_Space); }
  bool IsEmpty() const { return pptr() == pbase(); }
  // Hands what the buffer holds to the log.
  void Drain();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize length) override;
  int sync() override;

 private:
  CLogFile& m_Log;
  char m_Space[512];
};

class CLogFile : public std::basic_ofstream<char> {
 public:
  // The stream not yet open, not temporary, with an empty path.
  explicit CLogFile(bool bDebug);
  CLogFile(const CLogFile&) = delete;
  CLogFile& operator=(const CLogFile&) = delete;

  // Opens the stream on the file `name` (made absolute against the working directory now).
  // Without std::ios::app the file is created, exclusively and owner-only: a name that is taken
  // is refused. With it (in the test build of the app only; the plug-in never opens an
  // existing file), an existing regular file is opened for appending (never through a link,
  // never a pipe or a device, and marked in use like every log's file), and a missing one is
  // created as above. A failure leaves the stream closed with its failbit set.
  void open(const std::string& name, std::ios::openmode mode = std::ios::out);
  void open(const char* name, std::ios::openmode mode = std::ios::out) {
    open(std::string(name != nullptr ? name : ""), mode);
  }
  // Takes `file`, open on the file `name` (absolute), as the stream's file.
  void OpenCreated(CLogHandle file, const std::string& name);
  // Writes out what the stream buffer holds and closes the file.
  void close();
  bool is_open() const { return m_File.IsOpen(); }
  CLogBuffer* rdbuf() { return &m_Buffer; }

  // The file's current name, absolute; "" before the file is opened.
  std::string GetPath() const { return m_Path; }

  // The log's final name in a directory: "zorvdbg.log" for the debug log, else "zorv.log".
  const char* GetFinalName() const { return LogNamesOf(m_bDebug).m_FinalName; }

  // Moves the log into `directory` (a relative one is taken against the working directory
  // now) and goes on writing there.
  //   - a move that would put the log's file onto itself: nothing happens at all. For a later
  //     move, that is a target name that leads to the log's own file, whatever the spelling of
  //     `directory` (another letter case where the system ignores it, ".", "..", a link to it).
  //     For a first move, only the very text of the directory the temporary file lies in, while
  //     the file is there; any other spelling of it is a first move like any other.
  //   - first move (still under the temporary name): the file is renamed to the final name in
  //     `directory`, replacing only a stale file or link there (promise 1, 2).
  //   - later moves: the file is copied into `directory` under its name, in blocks, the copy
  //     made as a new file beside it and then given the name; the earlier copy stays where it
  //     was.
  // Results: true when the log now lies in `directory` (or already did). False when it could
  // not be moved (an empty or missing directory, something in the way, no room, no right, no
  // memory): the log then stays where it was, writing on, with its name and temporary mark
  // unchanged, nothing left behind in `directory`, and GetMoveProblem says why. Reports nothing
  // itself.
  bool MoveTo(CFilePath directory);
  // Why the last MoveTo failed; "" after one that succeeded.
  const std::string& GetMoveProblem() const { return m_MoveProblem; }

  // Appends `length` bytes of `text`, written to the file at once (one system call):
  //   - what the file cannot take now (a full disk) is kept, up to kMaxPendingText, and
  //     written, before anything newer, by the next append that succeeds;
  //   - a file that left its name is noticed within m_VerifyInterval, or at the next move or
  //     close. Renamed (a rotation): nothing is lost, and the log goes on at its name in the
  //     empty file the rotation left there, or, when nothing comes there within m_RenameWait
  //     (written on in the renamed file meanwhile), in one it makes there. Deleted (or its
  //     directory removed or replaced): what was written to the lost file since the last check is
  //     read back from it and written first into the empty file a rotation left at the name (one
  //     that deletes the renamed file at once), else into one made anew there, exclusively. Where
  //     nothing can be had at the name, the log goes on under a fresh temporary name, which the
  //     next move treats like any temporary log; that, and a deletion, are reported.
  // The first failure of a run of failures is reported as an error message; the next append
  // that writes everything ends the run. A message sent while the log itself reports (the
  // report, which reaches this log's own listener) is kept and written after it.
  void Append(const char* text, std::size_t length) {
    // The road of almost every message, inline at the caller: straight from the caller's text
    // into the file, one system call. Where line ends are translated, a message without one
    // takes it too.
    if (!m_bBusy && !m_bFailing && m_Pending.empty() && m_Buffer.IsEmpty() && m_File.IsOpen() &&
        (!m_bTranslate || std::memchr(text, '\n', length) == nullptr) &&
        !m_File.IsCheckDue(m_VerifyInterval)) {
      const std::size_t put = m_File.WriteOnce(text, length);
      if (put != length) {
        RecoverFailedPut(text + put, length - put);
      }
      return;
    }
    AppendWithCheck(text, length);
  }

  // Checks now that the log still writes the file at m_Path, and recovers as Append does when
  // it does not; the recovery is reported.
  void CheckFile();

  bool m_bTemporary = false;  // still under its temporary name: the next move renames it
  bool m_bDebug;              // the debug log (chooses the final name)
  CFilePath m_Path;           // current name, absolute, exactly as the file was made

  // The longest time between two checks that the file is still at its name. A check costs a
  // system call, so it is not made for every message. Fixed in the plug-in; the test build of
  // the app lets a test set it.
#ifdef LOGGING_TEST_SEAMS
  std::chrono::nanoseconds m_VerifyInterval = std::chrono::milliseconds(100);
#else
  static constexpr std::chrono::nanoseconds m_VerifyInterval = std::chrono::milliseconds(100);
#endif

  // How long a file renamed with nothing left at its name is written on, at the checks that
  // come, while the rotation that renamed it has not yet made its new file there: a check that
  // falls between the two must not make a file there itself, which the rotation would then
  // meet (and move aside, or leave the log under a temporary name). Then the log makes the file
  // at its name. Fixed in the plug-in; the test build lets a test set it.
#ifdef LOGGING_TEST_SEAMS
  std::chrono::nanoseconds m_RenameWait = std::chrono::seconds(1);
#else
  static constexpr std::chrono::nanoseconds m_RenameWait = std::chrono::seconds(1);
#endif

  // The most text kept while the file refuses it: a thousand messages of a kilobyte, or a
  // minute of a busy host's messages, costs a megabyte at most, however long the disk stays
  // full. Messages beyond it are counted, and the count is reported when the file takes text
  // again.
  static constexpr std::size_t kMaxPendingText = 1 << 20;

  ~CLogFile() override;

 private:
  friend class CLogBuffer;

  // Sets m_bBusy for its life and clears it at its end, exception or not.
  class CBusy {
   public:
    explicit CBusy(bool& bBusy) : m_bBusy(bBusy) { m_bBusy = true; }
    ~CBusy() { m_bBusy = false; }
    CBusy(const CBusy&) = delete;
    CBusy& operator=(const CBusy&) = delete;

   private:
    bool& m_bBusy;
  };

  // Append's other roads: the rest `text` of a message whose first write stopped short (written
  // on, else kept and reported with the reason), and when a check is due, text is pending or
  // line ends are translated.
  void RecoverFailedPut(const char* text, std::size_t length);
  void AppendWithCheck(const char* text, std::size_t length);
  // Keeps `text` as pending, in the file's form, within kMaxPendingText.
  void KeepPending(const char* text, std::size_t length);
  // Writes `m_Pending` and removes from it what the file took. Returns "" or what went wrong.
  std::string WritePending();
  // The check of CheckFile, which waits `renameWait` for a rotation's new file at the name
  // (Check); returns "" or the text of the recovery to report.
  std::string Verify(std::chrono::nanoseconds renameWait);
  // Has a file at the log's name again after it left it: the empty file a rotation left there
  // (when `bTakeUp`; `bTakenUp` tells whether it was taken), else a new one, else one under a
  // fresh temporary name. Returns "" or why none could be had.
  std::string Remake(bool bTakeUp, bool& bTakenUp);
  void Report(const std::string& problem);
  // The move itself; may throw (out of memory), leaving the log as it was.
  bool Move(CFilePath directory);
  // The name the log takes in `directory` (absolute) at a move.
  std::string GetTargetIn(const CFilePath& directory) const;

  // Invariants: m_File is open on the file named m_Path, or closed (a file lost and not yet
  // made again, a failed open) with m_Path the name it had. m_Pending holds text given and not
  // yet in the file, in the file's form, at most kMaxPendingText unless it is a single
  // message; m_Dropped counts the messages left out since the last report. m_bFailing is set
  // from the report of a failure until the next write that takes everything. m_bBusy is set
  // only inside Append's slow road or a check (CBusy).
  CLogBuffer m_Buffer{*this};
  CLogHandle m_File;
  std::string m_Pending;
  unsigned long long m_Dropped = 0;
  bool m_bFailing = false;
  bool m_bBusy = false;
  bool m_bTranslate;  // line ends are stored as the system's text form
  std::string m_MoveProblem;
};
