#include "LogFile.h"

#include <algorithm>
#include <utility>

#include "Hexmor.h"

CLogFile::CLogFile(bool bDebug) : m_bDebug(bDebug) {}

CLogFile::~CLogFile() {
  ReleaseReadBack();
}

void CLogFile::ReleaseReadBack() {
  NPlatform::CloseReadBack(m_ReadBack);
  m_ReadBack = NPlatform::kNoReadBack;
}

bool CLogFile::Reopen() {
  clear();
  open(m_Path, std::ios::out | std::ios::app);
  if (!is_open()) {
    return false;
  }
  clear();
  Watch();
  return true;
}

void CLogFile::Watch() {
  ReleaseReadBack();
  m_bWatched = NPlatform::QueryFileIdentity(m_Path, m_Identity);
  NPlatform::TFileIdentity opened;
  m_ReadBack = NPlatform::OpenReadBack(m_Path, opened);
  if (!m_bWatched || opened.m_Volume != m_Identity.m_Volume ||
      opened.m_Index != m_Identity.m_Index) {
    // The name led to another file between the two looks: nothing to read back from.
    ReleaseReadBack();
  }
  m_CheckedSize = m_Identity.m_Size;
  m_LastCheck = NPlatform::CoarseMonotonicTime();
}

void CLogFile::RecoverFailedPut(const char* text, std::size_t length) {
  m_bBusy = true;
  m_Pending.assign(text, length);
  Report(TakeFailedWrite());
  m_bBusy = false;
}

void CLogFile::AppendWithCheck(const char* text, std::size_t length) {
  m_Pending.append(text, length);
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
  if (m_Pending.empty()) {
    m_bFailing = false;
  }
}

std::string CLogFile::WritePending() {
  if (m_Pending.empty()) {
    return std::string();
  }
  if (!is_open() && !Reopen()) {
    return "Unable to write to log file \"" + static_cast<std::string>(m_Path) + "\"";
  }
  if (Put(m_Pending.data(), m_Pending.size())) {
    m_Identity.m_Size += m_Pending.size();
    m_Pending.clear();
    return std::string();
  }
  return TakeFailedWrite();
}

std::string CLogFile::TakeFailedWrite() {
  // Part of the text may have reached the file: closing pushes out what the stream still
  // holds, and the file's growth tells how much of it the file took.
  close();
  NPlatform::TFileIdentity now;
  if (m_bWatched && NPlatform::QueryFileIdentity(m_Path, now) &&
      now.m_Index == m_Identity.m_Index && now.m_Size > m_Identity.m_Size) {
    const std::size_t took = static_cast<std::size_t>(
        std::min<unsigned long long>(now.m_Size - m_Identity.m_Size, m_Pending.size()));
    m_Pending.erase(0, took);
    m_Identity.m_Size = now.m_Size;
  }
  // What was written since the last check still lies only in the file the read-back holds:
  // the handle and its mark outlast the reopening.
  const NPlatform::TReadBackHandle readBack = std::exchange(m_ReadBack, NPlatform::kNoReadBack);
  const unsigned long long checkedSize = m_CheckedSize;
  Reopen();
  ReleaseReadBack();
  m_ReadBack = readBack;
  m_CheckedSize = checkedSize;
  return "Unable to write to log file \"" + static_cast<std::string>(m_Path) + "\"";
}

std::string CLogFile::Verify() {
  m_LastCheck = NPlatform::CoarseMonotonicTime();
  NPlatform::TFileIdentity now;
  const bool found = NPlatform::QueryFileIdentity(m_Path, now);
  if (!m_bWatched ||
      (found && now.m_Volume == m_Identity.m_Volume && now.m_Index == m_Identity.m_Index)) {
    m_CheckedSize = m_Identity.m_Size;
    return std::string();
  }
  // The stream writes a file that no longer has this name. What was written since the last
  // check lies only in that file: read back, it goes first into the new one.
  close();
  std::string lostText;
  NPlatform::ReadBackToEnd(m_ReadBack, m_CheckedSize, lostText);
  ReleaseReadBack();
  m_Pending.insert(0, lostText);
  const std::string lostName = m_Path;
  if (!found) {
    clear();
    open(m_Path, std::ios::out | std::ios::trunc);
  }
  if (!is_open()) {
    // The name cannot be used again (its directory is gone, or another file took it).
    const std::string fresh = NPlatform::CreateTempFile(m_bDebug ? "zorvkitdbg" : "zorvkit", "log");
    if (!fresh.empty()) {
      m_Path = fresh;
      m_bTemporary = true;
      clear();
      open(m_Path, std::ios::out | std::ios::trunc);
    }
  }
  if (!is_open()) {
    return "Log file \"" + lostName + "\" vanished and cannot be made again";
  }
  clear();
  Watch();
  return "Log file \"" + lostName + "\" vanished; logging goes on in \"" +
         static_cast<std::string>(m_Path) + "\"";
}

bool CLogFile::MoveTo(CFilePath directory) {
  CheckFile();
  if (directory == m_Path.GetDirectory()) {
    return true;
  }
  // Just checked: nothing needs reading back, and no handle stays on the file while it moves.
  close();
  ReleaseReadBack();
  if (m_bTemporary) {
    CFilePath target = JoinPath(directory, GetFinalName());
    if (!m_Path.RenameTo(target)) {
      Reopen();
      return false;
    }
    CFilePath previous = m_Path;
    m_Path = target;
    if (!Reopen()) {
      // The file was renamed but cannot be written at its new place: put it back so the log
      // keeps recording under the name it had.
      CFilePath renamed = m_Path;
      m_Path = previous;
      renamed.RenameTo(m_Path);
      Reopen();
      return false;
    }
    m_bTemporary = false;
    return true;
  }
  if (!m_Path.CopyIntoDirectory(directory)) {
    Reopen();
    return false;
  }
  CFilePath previous = m_Path;
  m_Path.ReplaceDirectory(directory);
  if (!Reopen()) {
    m_Path = previous;
    Reopen();
    return false;
  }
  return true;
}
