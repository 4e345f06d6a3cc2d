#include "LogFile.h"

#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "Hexmor.h"

// ---- CLogBuffer --------------------------------------------------------------------------------

void CLogBuffer::Drain() {
  const std::size_t length = static_cast<std::size_t>(pptr() - pbase());
  // Emptied first: Append looks at it, and the text stays in m_Space until the next put.
  setp(m_Space, m_Space + sizeof m_Space);
  if (length > 0) {
    m_Log.Append(m_Space, length);
  }
}

CLogBuffer::int_type CLogBuffer::overflow(int_type c) {
  Drain();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize CLogBuffer::xsputn(const char* text, std::streamsize length) {
  if (length <= epptr() - pptr()) {
    std::memcpy(pptr(), text, static_cast<std::size_t>(length));
    pbump(static_cast<int>(length));
  } else {
    Drain();
    m_Log.Append(text, static_cast<std::size_t>(length));
  }
  return length;
}

int CLogBuffer::sync() {
  Drain();
  return 0;
}

// ---- CLogFile ----------------------------------------------------------------------------------

CLogFile::CLogFile(bool bDebug)
    : m_bDebug(bDebug), m_bTranslate(std::strcmp(NLogOs::TextLineEnd(), "\n") != 0) {
  std::basic_ios<char>::rdbuf(&m_Buffer);
}

CLogFile::~CLogFile() {
  close();
}

void CLogFile::open(const std::string& name, std::ios::openmode mode) {
  close();
  const std::string absolute = NLogOs::MakeAbsoluteName(name);
  CLogHandle file;
  NLogOs::CFileResult opened;
#ifdef LOGGING_TEST_SEAMS
  if ((mode & std::ios::app) != 0) {
    opened = CLogHandle::OpenExisting(absolute, file);
    NLogOs::CFileIdentity existing;
    if (!opened && !NLogOs::QueryFileIdentity(absolute, existing)) {
      opened = CLogHandle::Create(absolute, file);
    }
  } else {
    opened = CLogHandle::Create(absolute, file);
  }
#else
  (void)mode;
  opened = CLogHandle::Create(absolute, file);
#endif
  if (!opened) {
    setstate(std::ios::failbit);
    return;
  }
  OpenCreated(std::move(file), absolute);
}

void CLogFile::OpenCreated(CLogHandle file, const std::string& name) {
  m_File = std::move(file);
  // As made: a normalization could change the name, and the log would write one file and
  // answer another.
  m_Path.assign(name);
  clear();
}

void CLogFile::close() {
  m_Buffer.Drain();
  m_File.Close();
}

void CLogFile::KeepPending(const char* text, std::size_t length) {
  // The message at hand is always taken while nothing waits: only what the file has not yet
  // taken counts against the bound.
  if (!m_Pending.empty() && m_Pending.size() + length > kMaxPendingText) {
    ++m_Dropped;
    return;
  }
  if (!m_bTranslate) {
    m_Pending.append(text, length);
    return;
  }
  // In one pass: the runs between line ends are appended whole.
  const char* lineEnd = NLogOs::TextLineEnd();
  const char* const end = text + length;
  while (text < end) {
    const char* next =
        static_cast<const char*>(std::memchr(text, '\n', static_cast<std::size_t>(end - text)));
    if (next == nullptr) {
      m_Pending.append(text, end);
      break;
    }
    m_Pending.append(text, next).append(lineEnd);
    text = next + 1;
  }
}

void CLogFile::RecoverFailedPut(const char* text, std::size_t length) {
  // A write cut short (by a signal, or the file's limit) goes on with the rest: only what the
  // file refuses again, with the system's reason, is kept and reported.
  std::string reason;
  const std::size_t put = m_File.Write(text, length, reason);
  if (put == length) {
    return;
  }
  CBusy busy(m_bBusy);
  KeepPending(text + put, length - put);
  Report("Unable to write to log file \"" + static_cast<std::string>(m_Path) + "\": " + reason +
         ".\n");
}

void CLogFile::AppendWithCheck(const char* text, std::size_t length) {
  // A message that does not fit beside the text kept waits until that text was offered to the
  // file (which may take text again): it is dropped only when the file still refuses.
  const bool bFits = m_Pending.empty() || m_Pending.size() + length <= kMaxPendingText;
  if (bFits || m_bBusy) {
    KeepPending(text, length);
  }
  if (m_bBusy) {
    return;  // a message sent while the log reports: written after the report
  }
  CBusy busy(m_bBusy);
  std::string problem;
  if (m_bFailing || m_File.IsCheckDue(m_VerifyInterval)) {
    problem = Verify(m_RenameWait);
  }
  std::string writeProblem = WritePending();
  if (!bFits) {
    KeepPending(text, length);
    writeProblem = WritePending();
  }
  if (problem.empty()) {
    problem = writeProblem;
  }
  Report(problem);
}

void CLogFile::CheckFile() {
  if (m_bBusy) {
    return;
  }
  CBusy busy(m_bBusy);
  Report(Verify(m_RenameWait));
}

void CLogFile::Report(const std::string& problem) {
  if (!problem.empty() && !m_bFailing) {
    // Marked first: the report reaches this log's own listener, which keeps it as pending.
    m_bFailing = true;
    CHexmor::SendMsg(NHexmor::eMsgError, problem.c_str());
  }
  // The report, and anything else sent meanwhile, goes in after the text that caused it.
  if (!m_Pending.empty()) {
    WritePending();
  }
  if (m_Pending.empty() && m_bFailing) {
    m_bFailing = false;
    if (m_Dropped > 0) {
      const std::string dropped = std::to_string(std::exchange(m_Dropped, 0));
      CHexmor::SendMsg(
          NHexmor::eMsgError,
          ("Log file \"" + static_cast<std::string>(m_Path) + "\" takes messages again; " +
           dropped + " message(s) sent while it refused them could not be kept.\n")
              .c_str());
      WritePending();
    }
  }
}

std::string CLogFile::WritePending() {
  if (m_Pending.empty()) {
    return std::string();
  }
  if (!m_File.IsOpen()) {
    bool bTakenUp = false;
    std::string problem = Remake(false, bTakenUp);
    if (!problem.empty()) {
      return "Unable to write to log file \"" + static_cast<std::string>(m_Path) +
             "\": " + problem + ".\n";
    }
  }
  std::string reason;
  const std::size_t put = m_File.Write(m_Pending.data(), m_Pending.size(), reason);
  m_Pending.erase(0, put);
  if (!m_Pending.empty()) {
    return "Unable to write to log file \"" + static_cast<std::string>(m_Path) + "\": " + reason +
           ".\n";
  }
  return std::string();
}

std::string CLogFile::Verify(std::chrono::nanoseconds renameWait) {
  std::string lostText;
  const CLogHandle::TCheck found = m_File.Check(m_Path, renameWait, lostText);
  if (found == CLogHandle::eAtName || found == CLogHandle::eNoFile ||
      found == CLogHandle::eCannotTell || found == CLogHandle::eRenamedAlone) {
    // Nothing open: the next write makes the file anew. A name that cannot be looked at now
    // (no search permission for a moment, an I/O error) is no sign that the file left: the log
    // writes on and looks again at the next check. Renamed with nothing at the name yet, the
    // log writes on in the renamed file, which loses nothing, and looks again at the next
    // checks for the rotation's new file.
    return std::string();
  }
  // The log writes a file that no longer has this name. Deleted, what was written since the
  // last check lies only in that file: read back, it goes first into the new one. Renamed (a
  // rotation), all of it is still in the file under its new name, which the log leaves alone.
  // A rotation may delete the renamed file before the check comes (compressed, or copied to
  // its rotated name): then too the empty file it left at the name is taken up, and what was
  // read back may stand in the rotated file as well.
  const bool bRotated = found == CLogHandle::eRenamed;
  m_Pending.insert(0, lostText);
  m_File.Close();
  const std::string lostName = m_Path;
  bool bTakenUp = false;
  const std::string problem = Remake(true, bTakenUp);
  if (!problem.empty()) {
    return "Log file \"" + lostName + "\" " + (bRotated ? "was moved away" : "vanished") +
           " and cannot be made again: " + problem + ".\n";
  }
  if ((bRotated || bTakenUp) && static_cast<std::string>(m_Path) == lostName) {
    return std::string();  // rotated: the log goes on at its name, as the rotation wants
  }
  return "Log file \"" + lostName + "\" " + (bRotated ? "was moved away" : "vanished") +
         "; logging goes on in \"" + static_cast<std::string>(m_Path) + "\".\n";
}

std::string CLogFile::Remake(bool bTakeUp, bool& bTakenUp) {
  CLogHandle file;
  bTakenUp = false;
  // At its own name only while nothing is there, or the empty file a rotation left: another
  // file that took the name is not the log's own.
  if (bTakeUp && file.TakeUpRotated(m_Path)) {
    m_File = std::move(file);
    bTakenUp = true;
    return std::string();
  }
  NLogOs::CFileResult made = CLogHandle::Create(m_Path, file);
  if (made) {
    m_File = std::move(file);
    return std::string();
  }
  // A temporary log like the one the log started with: removed with the others when the app
  // ends, unless moved first.
  CLogHandle::CTemporaryName fresh;
  NLogOs::CFileResult freshMade =
      CLogHandle::CreateTemporary(LogNamesOf(m_bDebug).m_TempStem, kLogExtension, fresh, file);
  if (!freshMade) {
    return made.m_Reason + "; no temporary file either: " + freshMade.m_Reason;
  }
  OpenCreated(std::move(file), fresh.m_Absolute);
  m_bTemporary = true;
  return std::string();
}

std::string CLogFile::GetTargetIn(const CFilePath& directory) const {
  const std::string joined =
      JoinPath(directory, m_bTemporary ? std::string(GetFinalName()) : m_Path.GetTail());
  return joined.empty() ? joined : NLogOs::MakeAbsoluteName(joined);
}

bool CLogFile::MoveTo(CFilePath directory) {
  m_MoveProblem.clear();
  try {
    return Move(std::move(directory));
  } catch (const std::bad_alloc&) {
    m_MoveProblem = "out of memory";
  } catch (const std::exception&) {
    m_MoveProblem = "an internal failure";
  }
  return false;
}

bool CLogFile::Move(CFilePath directory) {
  if (directory.empty()) {
    m_MoveProblem = "the directory has no name";
    return false;
  }
  // The directory's text as the script gave it, in native form: a first move compares it.
  const std::string given = directory;
  if (directory.IsRelative()) {
    directory = directory.GetAbsolutePath();
    if (directory.empty()) {
      m_MoveProblem = "the directory has no absolute name";
      return false;
    }
  }
  // A move that would put the log's file onto itself does nothing: not even the stream buffer
  // is written out. A later move keeps the file's name, so that is a target that leads to the
  // log's own file, however the directory is spelled (copying a file onto itself would empty
  // it). A first move gives the final name, which the temporary file does not have: it does
  // nothing only for the very text of the directory the file lies in, and only while the file
  // is still there; any other spelling of that directory renames the file to its final name.
  const auto isOwnPlace = [this, &given](const std::string& target) {
    if (!m_bTemporary) {
      return m_File.IsFileAt(target);
    }
    return given == NLogOs::DirectoryOfName(m_Path) && m_File.IsFileAt(m_Path);
  };
  if (isOwnPlace(GetTargetIn(directory))) {
    return true;
  }
  // What the stream holds goes with the file, and a file that vanished is made anew first
  // (which may give the log a fresh temporary name, and so another target). A file renamed with
  // nothing at its name is not waited for: the move takes what is at the name now, not the
  // rotated text.
  m_Buffer.Drain();
  if (!m_bBusy) {
    CBusy busy(m_bBusy);
    Report(Verify(std::chrono::nanoseconds()));
  }
  std::string target = GetTargetIn(directory);
  if (target.empty()) {
    m_MoveProblem = "no name can be made in that directory";
    return false;
  }
  if (isOwnPlace(target)) {
    return true;
  }
  if (!m_File.IsOpen()) {
    m_MoveProblem = "the log has no file to move";
    return false;
  }
  NLogOs::CFileResult moved;
  CLogHandle copy;
  if (m_bTemporary) {
    moved = m_File.Place(m_Path, target);
    if (moved.m_Code == NLogOs::CFileResult::eCrossDevice) {
      // Another file system: copied there, then the temporary file, the log's own, goes.
      moved = m_File.CopyTo(target, copy);
      if (moved) {
        m_File.RemoveAt(m_Path);
      }
    }
  } else {
    moved = m_File.CopyTo(target, copy);
  }
  if (!moved) {
    m_MoveProblem = moved.m_Reason;
    return false;
  }
  if (copy.IsOpen()) {
    m_File = std::move(copy);
  }
  m_File.Settle();  // checked now, at its new name
  m_Path.swap(target);
  m_bTemporary = false;
  clear();  // an earlier failed write leaves the stream writing again
  // What the old place refused (a full disk) goes into the new one now, not at the next
  // message, which may never come.
  if (!m_Pending.empty() && !m_bBusy) {
    CBusy busy(m_bBusy);
    Report(WritePending());
  }
  return true;
}
