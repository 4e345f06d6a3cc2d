#include "LoggingCallBack.h"

#include <new>
#include <string>

#include "LogHandle.h"
#include "LogNames.h"
#include "LoggingApp.h"

CLoggingCallBack::~CLoggingCallBack() {
  CLogHandle::RemoveTemporaryFiles();
  m_TempLogNames.clear();
}

std::string CLoggingCallBack::MakeTempLogName(const char* prefix, const char* extension) {
  CLogHandle::CTemporaryName name;
  CLogHandle file;
  if (!CLogHandle::CreateTemporary(prefix, extension, name, file)) {
    return std::string();
  }
  m_TempLogNames.push_back(name.m_Given);
  return name.m_Given;
}

namespace {

// `text` as a report can carry it whole: a NUL byte, which would end the report there, shown
// as \0.
std::string Shown(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\0') {
      shown += "\\0";
    } else {
      shown += c;
    }
  }
  return shown;
}

// Replaces `log` by a new log under a fresh temporary name, written through the handle that
// made the file. An earlier log is closed first, so it stays on disk complete and receives
// nothing more.
void StartLog(std::list<std::string>& names, CLogFile*& log, bool bDebug) {
  const char* which = bDebug ? "debug" : "main";
  CLogHandle::CTemporaryName name;
  CLogHandle file;
  const NLogOs::CFileResult made =
      CLogHandle::CreateTemporary(LogNamesOf(bDebug).m_TempStem, kLogExtension, name, file);
  EndLog(log);
  if (!made) {
    const std::string report =
        std::string("Unable to start the ") + which + " log: " + made.m_Reason + ".\n";
    CHexmor::SendMsg(NHexmor::eMsgError, report.c_str());
    return;
  }
  names.push_back(name.m_Given);
  log = new CLogFile(bDebug);
  log->m_bTemporary = true;
  log->OpenCreated(std::move(file), name.m_Absolute);
  if (!name.m_FallbackReason.empty()) {
    const std::string report = std::string("The ") + which +
                               " log cannot be made in the directory for temporary files (" +
                               name.m_FallbackReason + "); it is at \"" + name.m_Absolute + "\".\n";
    CHexmor::SendMsg(NHexmor::eMsgError, report.c_str());
  }
}

}  // namespace

void CLoggingCallBack::StartMainLog() {
  StartLog(m_TempLogNames, g_pMainLog, false);
  if (!m_bMainListenerRegistered) {
    CHexmor::RegisterListener(MainLogListener, "", "", false);
    m_bMainListenerRegistered = true;
  }
}

void CLoggingCallBack::StartDebugLog() {
  StartLog(m_TempLogNames, g_pDebugLog, true);
  if (!m_bDebugListenerRegistered) {
    CHexmor::RegisterListener(DebugLogListener, "", "", false);
    m_bDebugListenerRegistered = true;
  }
}

TAppStatus CLoggingCallBack::OnMoveLogs(CCmdArguments* arguments, CTclResultObj* result) {
  if (arguments->GetNumBlankSwitchArgs() != 1) {
    return eAppFailure;
  }
  const std::string given = arguments->GetBlankSwitchArg(0)->GetStringValue();
  CFilePath directory(given);
  // Each log moves or stays on its own; the report says which did what.
  std::string outcomes;
  bool bFailed = false;
  for (CLogFile* log : {g_pMainLog, g_pDebugLog}) {
    if (log == nullptr) {
      continue;
    }
    // Out of memory, the log has stayed or moved as it says; the other log is tried all the
    // same, and the command fails.
    try {
      const char* which = log->m_bDebug ? "the debug log" : "the main log";
      std::string problem;
      if (directory.empty()) {
        // Nothing to move into: an empty word, or one whose native form cannot be made.
        problem = given.empty() ? "the directory has no name" : "the name is no usable path";
      } else if (!log->MoveTo(directory)) {
        problem = log->GetMoveProblem();
      }
      if (!outcomes.empty()) {
        outcomes += "; ";
      }
      if (problem.empty()) {
        outcomes += std::string(which) + " is at \"" + log->GetPath() + "\"";
      } else {
        bFailed = true;
        outcomes += std::string(which) + " stays at \"" + log->GetPath() + "\" (" + problem + ")";
      }
    } catch (const std::bad_alloc&) {
      bFailed = true;
    }
  }
  if (!bFailed) {
    return eAppSuccess;
  }
  try {
    const std::string message =
        "Unable to move the log files to \"" + Shown(given) + "\": " + outcomes;
    *result = message.c_str();
    CHexmor::SendMsg(NHexmor::eMsgError, (message + ".\n").c_str());
  } catch (const std::bad_alloc&) {
    *result = "Unable to move the log files: out of memory";
  }
  return eAppFailure;
}

TAppStatus CLoggingCallBack::OnGetLogFile(CCmdArguments* arguments, CTclResultObj* result) {
  std::string answer;
  if (arguments->Find("-debug") != nullptr) {
    if (g_pDebugLog != nullptr) {
      answer = g_pDebugLog->GetPath();
    }
  } else if (g_pMainLog != nullptr) {
    answer = g_pMainLog->GetPath();
  }
  *result = answer.c_str();
  return eAppSuccess;
}

TAppStatus CLoggingCallBack::OnRegisterDebugLogListener(CCmdArguments*, CTclResultObj*) {
  StartDebugLog();
  return eAppSuccess;
}
