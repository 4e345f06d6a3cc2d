#include "LogFile.h"

CLogFile::CLogFile(bool bDebug) : m_bDebug(bDebug) {}

bool CLogFile::Reopen() {
  clear();
  open(m_Path, std::ios::out | std::ios::app);
  if (!is_open()) {
    return false;
  }
  clear();
  return true;
}

bool CLogFile::MoveTo(CFilePath directory) {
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
