#include "LoggingCallBack.h"

#include <string>

#include "FileSystem.h"
#include "LogNames.h"
#include "LoggingApp.h"
#include "platform/LogOs.h"

CLoggingCallBack::~CLoggingCallBack() {
  for (const CMadeFile& made : m_MadeFiles) {
    NLogOs::RemoveOwnFile(made.m_Name, made.m_Identity);
  }
  m_MadeFiles.clear();
  m_TempLogNames.clear();
}

std::string CLoggingCallBack::MakeTempLogName(const char* prefix, const char* extension) {
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  std::string absolute;
  std::string problem;
  std::string name = MakeTempLogName(prefix, extension, handle, absolute, problem);
  NLogOs::CloseFile(handle);
  return name;
}

std::string CLoggingCallBack::MakeTempLogName(const char* prefix, const char* extension,
                                              NLogOs::TFileHandle& handle, std::string& absolute,
                                              std::string& problem) {
  handle = NLogOs::kNoFile;
  std::string name;
  NLogOs::CFileResult temporary = NLogOs::CreateTempLogFile(prefix, extension, absolute, handle);
  if (temporary && CFilePath(absolute).empty()) {
    // A name the path operations refuse (the engine reports why): GetLogFile would answer
    // another name than the file's. The file goes again, and the fallback series serves.
    NLogOs::CFileIdentity identity;
    NLogOs::QueryHandleIdentity(handle, identity);
    NLogOs::CloseFile(handle);
    handle = NLogOs::kNoFile;
    NLogOs::RemoveOwnFile(absolute, identity);
    temporary.m_Code = NLogOs::CFileResult::eFailed;
    temporary.m_Reason = "\"" + absolute + "\" cannot be carried unchanged in the system encoding";
  }
  if (temporary) {
    name = absolute;
  } else {
    // The fallback series is the same whatever the prefix.
    for (int fallback = 0;; ++fallback) {
      CFilePath candidate;
      candidate = std::string("./") + kFallbackStem + std::to_string(fallback);
      candidate.SetExtension(extension);
      absolute = NLogOs::MakeAbsoluteName(candidate);
      const NLogOs::CFileResult created = NLogOs::CreateLogFile(absolute, handle);
      if (created) {
        name = candidate;
        break;
      }
      if (created.m_Code != NLogOs::CFileResult::eExists) {
        problem = "no file could be made for it in the directory for temporary files (" +
                  temporary.m_Reason + "), nor as \"" + absolute + "\" (" + created.m_Reason + ")";
        return std::string();
      }
    }
  }
  m_TempLogNames.push_back(name);
  RecordMadeFile(absolute, handle);
  return name;
}

void CLoggingCallBack::AdoptTempLog(const std::string& absolute, NLogOs::TFileHandle handle) {
  m_TempLogNames.push_back(absolute);
  RecordMadeFile(absolute, handle);
}

void CLoggingCallBack::RecordMadeFile(const std::string& absolute, NLogOs::TFileHandle handle) {
  CMadeFile made;
  made.m_Name = absolute;
  NLogOs::QueryHandleIdentity(handle, made.m_Identity);
  m_MadeFiles.push_back(made);
}

namespace {

// Replaces `log` by a new log under a fresh temporary name, written through the handle that
// made the file. An earlier log is closed first, so it stays on disk complete and receives
// nothing more.
void StartLog(CLoggingCallBack& callBack, CLogFile*& log, bool bDebug) {
  NLogOs::TFileHandle handle = NLogOs::kNoFile;
  std::string absolute;
  std::string problem;
  const std::string name = callBack.MakeTempLogName(LogNamesOf(bDebug).m_TempStem, kLogExtension,
                                                    handle, absolute, problem);
  if (log != nullptr) {
    delete log;
    log = nullptr;
  }
  if (name.empty()) {
    const std::string report = std::string("Unable to start the ") + (bDebug ? "debug" : "main") +
                               " log: " + problem + ".\n";
    CHexmor::SendMsg(NHexmor::eMsgError, report.c_str());
    return;
  }
  log = new CLogFile(bDebug);
  log->m_bTemporary = true;
  log->OpenCreated(handle, absolute);
}

}  // namespace

void CLoggingCallBack::StartMainLog() {
  StartLog(*this, g_pMainLog, false);
  if (!m_bMainListenerRegistered) {
    CHexmor::RegisterListener(MainLogListener, "", "", false);
    m_bMainListenerRegistered = true;
  }
}

void CLoggingCallBack::StartDebugLog() {
  StartLog(*this, g_pDebugLog, true);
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
  }
  if (!bFailed) {
    return eAppSuccess;
  }
  const std::string message = "Unable to move the log files to \"" + given + "\": " + outcomes;
  *result = message.c_str();
  CHexmor::SendMsg(NHexmor::eMsgError, (message + ".\n").c_str());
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
