// The Logging app: the module's entry and exit, its module-wide state and the two listeners
// that feed the logs.

#include "LoggingApp.h"

#include <cstring>

CLoggingCallBack* g_pCallBack = nullptr;
CLogFile* g_pMainLog = nullptr;
CLogFile* g_pDebugLog = nullptr;

namespace {

void WriteMessage(CLogFile& log, const char* text) {
  log.write(text, static_cast<std::streamsize>(std::strlen(text)));
  log.flush();
}

void CloseLog(CLogFile*& log) {
  log->close();
  delete log;
  log = nullptr;
}

}  // namespace

void MainLogListener(NHexmor::TMsgType type, const char* text, const char*, const char*) {
  try {
    if (g_pMainLog == nullptr) {
      return;
    }
    switch (static_cast<int>(type)) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
      case 7:
      case 8: {
        if (text == nullptr) {
          return;
        }
        CTclEvalObj gate("Messaging::ShowMessageInLog");
        if (!gate.Evaluate(false) || !gate.GetResult()->GetBoolValue()) {
          return;
        }
        // The gate is a script: it may have closed the log meanwhile.
        if (g_pMainLog != nullptr) {
          WriteMessage(*g_pMainLog, text);
        }
        return;
      }
      case 16:
        CloseLog(g_pMainLog);
        return;
      default:
        return;
    }
  } catch (...) {
    // A listener must never throw into the host; the message is lost.
  }
}

void DebugLogListener(NHexmor::TMsgType type, const char* text, const char*, const char*) {
  try {
    if (g_pDebugLog == nullptr) {
      return;
    }
    switch (static_cast<int>(type)) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
      case 5:
      case 7:
      case 8:
        if (text != nullptr) {
          WriteMessage(*g_pDebugLog, text);
        }
        return;
      case 16:
        CloseLog(g_pDebugLog);
        return;
      default:
        return;
    }
  } catch (...) {
  }
}

extern "C" int InitApp() {
  try {
    if (g_pCallBack == nullptr) {
      g_pCallBack = new CLoggingCallBack;
    }
    CZorvApp* app =
        CHexmor::NewApp(g_pCallBack, "Logging", "Log file commands", false, "", true);

    CAppCommand* command = app->AddCommand(
        "MoveLogs", "Move log files", static_cast<TCommandHandler>(&CLoggingCallBack::OnMoveLogs));
    CCmdParameter* parameter = command->NewStringParameter(
        "", "directory", "Directory of log file location", true, true, ".");
    command->AddParameter(parameter);
    command->SetNotGlobalCommand();

    command = app->AddCommand("GetLogFile", "Gets the name of the log file.",
                              static_cast<TCommandHandler>(&CLoggingCallBack::OnGetLogFile));
    parameter =
        command->NewBooleanParameter("-debug", "Returns the debug log", false, false, false);
    command->AddParameter(parameter);

    app->AddCommand("RegisterDebugLogListener", "Start logging messages to the debug log file.",
                    static_cast<TCommandHandler>(&CLoggingCallBack::OnRegisterDebugLogListener));

    g_pCallBack->StartMainLog();
    return CHexmor::RegisterCommands(app) ? eAppSuccess : eAppFailure;
  } catch (...) {
    return eAppFailure;
  }
}

extern "C" int ExitApp() { return eAppSuccess; }
