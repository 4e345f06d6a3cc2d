#include "LoggingCallBack.h"

#include <string>

#include "FileSystem.h"
#include "LoggingApp.h"
#include "Platform.h"

CLoggingCallBack::~CLoggingCallBack() {
  for (const std::string& name : m_TempLogNames) {
    DeletePath(name, true);
  }
  m_TempLogNames.clear();
}

std::string CLoggingCallBack::MakeTempLogName(const char* prefix, const char* extension) {
  CFilePath candidate;
  int fallback = 0;
  while (true) {
    std::string name = NPlatform::CreateTempFile(prefix, extension);
    if (!name.empty()) {
      candidate = name;
      break;
    }
    // The fallback series is always ./zorvkit<n>, whatever the prefix.
    candidate = "./zorvkit" + std::to_string(fallback);
    ++fallback;
    candidate.SetExtension(extension);
    NPlatform::TCreateResult created = NPlatform::CreateNewFile(candidate);
    if (created == NPlatform::TCreateResult::eExists) {
      continue;
    }
    // Created, or the directory cannot take the file at all: the open that follows tells.
    break;
  }
  m_TempLogNames.push_back(candidate);
  return candidate;
}

namespace {

// Replaces `log` by a new log under a fresh temporary name. An earlier log is closed first, so
// it stays on disk complete and receives nothing more.
void StartLog(CLoggingCallBack& callBack, CLogFile*& log, bool bDebug, const char* prefix) {
  std::string name = callBack.MakeTempLogName(prefix, "log");
  if (log != nullptr) {
    delete log;
    log = nullptr;
  }
  log = new CLogFile(bDebug);
  log->m_bTemporary = true;
  log->open(name, std::ios::out | std::ios::trunc);
  log->m_Path = name;
  if (!log->is_open()) {
    delete log;
    log = nullptr;
    return;
  }
  log->Watch();
}

}  // namespace

void CLoggingCallBack::StartMainLog() {
  StartLog(*this, g_pMainLog, false, "zorvkit");
  if (!m_bMainListenerRegistered) {
    CHexmor::RegisterListener(MainLogListener, "", "", false);
    m_bMainListenerRegistered = true;
  }
}

void CLoggingCallBack::StartDebugLog() {
  StartLog(*this, g_pDebugLog, true, "zorvkitdbg");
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
  bool moved = true;
  if (g_pMainLog != nullptr) {
    moved = g_pMainLog->MoveTo(directory) && moved;
  }
  if (g_pDebugLog != nullptr) {
    moved = g_pDebugLog->MoveTo(directory) && moved;
  }
  if (!moved) {
    const std::string message = "Unable to move the log files to \"" + given + "\"";
    *result = message.c_str();
    CHexmor::SendMsg(NHexmor::eMsgError, message.c_str());
    return eAppFailure;
  }
  return eAppSuccess;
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
