#include "LogFile.h"

#include <algorithm>

#include "Hexmor.h"

namespace {

// Beyond this much text written since the last check, the file is checked at once, so the
// copy kept for a recovery stays small whatever the message rate.
constexpr std::size_t kMaxUnverified = 1 << 20;

}  // namespace

CLogFile::CLogFile(bool bDebug) : m_bDebug(bDebug) {}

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
  m_bWatched = NPlatform::QueryFileIdentity(m_Path, m_Identity);
  m_Unverified.clear();
  m_LastCheck = std::chrono::steady_clock::now();
}

bool CLogFile::Put(const char* data, std::size_t length) {
  // Straight into the file buffer and out to the file: the stream's own write and flush add
  // a sentry and state bookkeeping to every message.
  std::basic_filebuf<char>* buffer = rdbuf();
  const auto size = static_cast<std::streamsize>(length);
  if (good() && buffer->sputn(data, size) == size && buffer->pubsync() == 0) {
    return true;
  }
  setstate(std::ios::badbit);
  return false;
}

void CLogFile::Append(const char* text, std::size_t length) {
  if (m_bBusy) {
    m_Pending.append(text, length);
    return;
  }
  const bool bCheckDue = m_bFailing || m_Unverified.size() > kMaxUnverified ||
                         std::chrono::steady_clock::now() - m_LastCheck >= m_VerifyInterval;
  if (!bCheckDue && m_Pending.empty() && is_open()) {
    // The road of almost every message: straight from the caller's text into the file.
    if (Put(text, length)) {
      m_Identity.m_Size += length;
      m_Unverified.append(text, length);
      return;
    }
    m_bBusy = true;
    m_Pending.assign(text, length);
    Report(TakeFailedWrite());
    m_bBusy = false;
    return;
  }
  m_Pending.append(text, length);
  m_bBusy = true;
  std::string problem;
  if (m_bFailing || m_Unverified.size() > kMaxUnverified ||
      std::chrono::steady_clock::now() - m_LastCheck >= m_VerifyInterval) {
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
    m_Unverified.append(m_Pending);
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
    m_Unverified.append(m_Pending, 0, took);
    m_Pending.erase(0, took);
    m_Identity.m_Size = now.m_Size;
  }
  const std::string unverified = std::move(m_Unverified);
  Reopen();
  m_Unverified = unverified;
  return "Unable to write to log file \"" + static_cast<std::string>(m_Path) + "\"";
}

std::string CLogFile::Verify() {
  m_LastCheck = std::chrono::steady_clock::now();
  NPlatform::TFileIdentity now;
  const bool found = NPlatform::QueryFileIdentity(m_Path, now);
  if (!m_bWatched ||
      (found && now.m_Volume == m_Identity.m_Volume && now.m_Index == m_Identity.m_Index)) {
    m_Unverified.clear();
    return std::string();
  }
  // The stream writes a file that no longer has this name. What was written since the last
  // check lies only in that file: it goes first into the new one.
  close();
  m_Pending.insert(0, m_Unverified);
  const std::string lost = m_Path;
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
    m_Unverified.clear();
    return "Log file \"" + lost + "\" vanished and cannot be made again";
  }
  clear();
  Watch();
  return "Log file \"" + lost + "\" vanished; logging goes on in \"" +
         static_cast<std::string>(m_Path) + "\"";
}

bool CLogFile::MoveTo(CFilePath directory) {
  CheckFile();
  if (directory == m_Path.GetDirectory()) {
    return true;
  }
  close();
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
