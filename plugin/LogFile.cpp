#include "LogFile.h"

#include <cstring>
#include <utility>

#include "Hexmor.h"
#include "LoggingApp.h"
#include "LoggingCallBack.h"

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

namespace {

bool SameFile(const NLogOs::CFileIdentity& a, const NLogOs::CFileIdentity& b) {
  return a.m_Volume == b.m_Volume && a.m_Index == b.m_Index;
}

}  // namespace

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
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  NLogOs::CFileResult opened;
  if ((mode & std::ios::app) != 0) {
    opened = NLogOs::OpenLogFile(absolute, nullptr, handle);
    NLogOs::CFileIdentity existing;
    if (!opened && !NLogOs::QueryFileIdentity(absolute, existing)) {
      opened = NLogOs::CreateLogFile(absolute, handle);
    }
  } else {
    opened = NLogOs::CreateLogFile(absolute, handle);
  }
  if (!opened) {
    setstate(std::ios::failbit);
    return;
  }
  OpenCreated(handle, absolute);
}

void CLogFile::OpenCreated(NLogOs::TFileHandle handle, const std::string& name) {
  ReleaseFile();
  m_Handle = handle;
  // As made: a normalization could change the name, and the log would write one file and
  // answer another.
  m_Path.assign(name);
  clear();
  Watch();
}

void CLogFile::close() {
  m_Buffer.Drain();
  ReleaseFile();
}

void CLogFile::ReleaseFile() {
  NLogOs::CloseFile(m_Handle);
  m_Handle = NLogOs::kNoFile;
}

void CLogFile::Watch() {
  NLogOs::CFileIdentity identity;
  if (NLogOs::QueryHandleIdentity(m_Handle, identity)) {
    m_Identity = identity;
  }
  m_CheckedSize = m_Identity.m_Size;
  m_Unverified = 0;
  m_LastCheck = NLogOs::CoarseMonotonicTime();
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
  const char* lineEnd = NLogOs::TextLineEnd();
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == '\n') {
      m_Pending += lineEnd;
    } else {
      m_Pending += text[i];
    }
  }
}

void CLogFile::RecoverFailedPut(const char* text, std::size_t length, const std::string& reason) {
  m_bBusy = true;
  KeepPending(text, length);
  Report("Unable to write to log file \"" + static_cast<std::string>(m_Path) + "\": " + reason +
         ".\n");
  m_bBusy = false;
}

void CLogFile::AppendWithCheck(const char* text, std::size_t length) {
  KeepPending(text, length);
  if (m_bBusy) {
    return;  // a message sent while the log reports: written after the report
  }
  m_bBusy = true;
  std::string problem;
  if (IsCheckDue()) {
    problem = Verify();
  }
  std::string writeProblem = WritePending();
  if (problem.empty()) {
    problem = writeProblem;
  }
  Report(problem);
  m_bBusy = false;
}

void CLogFile::CheckFile() {
  if (m_bBusy) {
    return;
  }
  m_bBusy = true;
  Report(Verify());
  m_bBusy = false;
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
  if (m_Handle == NLogOs::kNoFile) {
    std::string problem = Remake();
    if (!problem.empty()) {
      return "Unable to write to log file \"" + static_cast<std::string>(m_Path) +
             "\": " + problem + ".\n";
    }
  }
  std::string reason;
  const std::size_t put = NLogOs::WriteToFile(m_Handle, m_Pending.data(), m_Pending.size(), reason);
  m_Unverified += put;
  m_Pending.erase(0, put);
  if (!m_Pending.empty()) {
    return "Unable to write to log file \"" + static_cast<std::string>(m_Path) + "\": " + reason +
           ".\n";
  }
  return std::string();
}

std::string CLogFile::Verify() {
  m_LastCheck = NLogOs::CoarseMonotonicTime();
  if (m_Handle == NLogOs::kNoFile) {
    return std::string();  // nothing open: the next write makes the file anew
  }
  NLogOs::CFileIdentity now;
  if (NLogOs::QueryFileIdentity(m_Path, now) && SameFile(now, m_Identity)) {
    m_CheckedSize = now.m_Size;
    m_Unverified = 0;
    return std::string();
  }
  // The log writes a file that no longer has this name. What was written since the last
  // check lies only in that file: read back, it goes first into the new one.
  std::string lostText;
  NLogOs::ReadBackToEnd(m_Handle, m_CheckedSize, lostText);
  m_Pending.insert(0, lostText);
  ReleaseFile();
  const std::string lostName = m_Path;
  const std::string problem = Remake();
  if (!problem.empty()) {
    return "Log file \"" + lostName + "\" vanished and cannot be made again: " + problem + ".\n";
  }
  return "Log file \"" + lostName + "\" vanished; logging goes on in \"" +
         static_cast<std::string>(m_Path) + "\".\n";
}

std::string CLogFile::Remake() {
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  // At its own name only while nothing is there: another file that took the name is not the
  // log's own.
  NLogOs::CFileResult made = NLogOs::CreateLogFile(m_Path, handle);
  if (made) {
    OpenCreated(handle, m_Path);
    return std::string();
  }
  std::string fresh;
  NLogOs::CFileResult freshMade =
      NLogOs::CreateTempLogFile(LogNamesOf(m_bDebug).m_TempStem, kLogExtension, fresh, handle);
  if (!freshMade) {
    return made.m_Reason + "; no temporary file either: " + freshMade.m_Reason;
  }
  // A temporary log like the one the log started with: removed with the others when the app
  // ends, unless moved first.
  if (g_pCallBack != nullptr) {
    g_pCallBack->AdoptTempLog(fresh, handle);
  }
  OpenCreated(handle, fresh);
  m_bTemporary = true;
  return std::string();
}

bool CLogFile::Resume(const std::string& target) {
  for (const std::string& place : {static_cast<std::string>(m_Path), target}) {
    NLogOs::TFileHandle handle = NLogOs::kNoFile;
    if (NLogOs::OpenLogFile(place, &m_Identity, handle)) {
      const bool bAtTarget = place != m_Path;
      OpenCreated(handle, place);
      return bAtTarget;
    }
  }
  Remake();
  return false;
}

std::string CLogFile::GetTargetIn(const CFilePath& directory) const {
  return JoinPath(directory, m_bTemporary ? std::string(GetFinalName()) : m_Path.GetTail());
}

bool CLogFile::MoveTo(CFilePath directory) {
  m_MoveProblem.clear();
  if (directory.empty()) {
    m_MoveProblem = "the directory has no name";
    return false;
  }
  if (directory.IsRelative()) {
    directory = directory.GetAbsolutePath();
    if (directory.empty()) {
      m_MoveProblem = "the directory has no absolute name";
      return false;
    }
  }
  if (NLogOs::DirectoryOfName(GetTargetIn(directory)) == NLogOs::DirectoryOfName(m_Path)) {
    return true;  // its own directory: not even the stream buffer is written out
  }
  // What the stream holds goes with the file, and a file that vanished is made anew first
  // (which may give the log a fresh temporary name, and so another target).
  m_Buffer.Drain();
  CheckFile();
  const std::string target = GetTargetIn(directory);
  if (target.empty()) {
    m_MoveProblem = "no name can be made in that directory";
    return false;
  }
  if (NLogOs::DirectoryOfName(target) == NLogOs::DirectoryOfName(m_Path)) {
    return true;
  }
  if (m_Handle == NLogOs::kNoFile) {
    m_MoveProblem = "the log has no file to move";
    return false;
  }
  NLogOs::CFileResult moved;
  NLogOs::TFileHandle copy = NLogOs::kNoFile;
  if (m_bTemporary) {
    moved = NLogOs::PlaceLogFile(m_Handle, m_Path, target);
    if (moved.m_Code == NLogOs::CFileResult::eCrossDevice) {
      // Another file system: copied there, then the temporary file, the log's own, goes.
      moved = NLogOs::CopyLogFile(m_Handle, target, copy);
      if (moved) {
        NLogOs::RemoveOwnFile(m_Path, m_Identity);
      }
    }
  } else {
    moved = NLogOs::CopyLogFile(m_Handle, target, copy);
  }
  if (!moved) {
    m_MoveProblem = moved.m_Reason;
    if (m_Handle == NLogOs::kNoFile) {
      // The file was closed for its rename and could not be opened again. It is still the
      // log's own, at the temporary name or, when it could not be put back, at the target: it
      // is taken up again where it lies (the same file, found by its identity), and only when
      // it cannot be is the log made anew, with nothing lost since the last check, which was
      // just made. Found at the target, the file has moved after all, and so has the log.
      if (Resume(target)) {
        m_MoveProblem.clear();
        m_bTemporary = false;
        return true;
      }
    }
    return false;
  }
  if (copy != NLogOs::kNoFile) {
    ReleaseFile();
    m_Handle = copy;
  }
  m_Path.assign(target);
  m_bTemporary = false;
  clear();  // an earlier failed write leaves the stream writing again
  Watch();
  return true;
}
