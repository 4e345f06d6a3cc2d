// The Logging app: the module's entry and exit, its module-wide state and the two listeners
// that feed the logs.

#include "LoggingApp.h"

#include <cstring>
#include <initializer_list>

CLoggingCallBack* g_pCallBack = nullptr;
CLogFile* g_pMainLog = nullptr;
CLogFile* g_pDebugLog = nullptr;

namespace {

// The message types each log takes, one bit per type number.
constexpr unsigned TypeBits(std::initializer_list<int> types) {
  unsigned bits = 0;
  for (int type : types) {
    bits |= 1u << type;
  }
  return bits;
}
constexpr unsigned kMainLogTypes = TypeBits({0, 1, 2, 3, 4, 7, 8});
constexpr unsigned kDebugLogTypes = TypeBits({0, 1, 2, 3, 4, 5, 7, 8});
constexpr int kCloseLogs = NHexmor::eMsgCloseLogs;

bool Takes(unsigned types, NHexmor::TMsgType type) {
  const int number = static_cast<int>(type);
  return number >= 0 && number < 32 && ((types >> number) & 1u) != 0;
}

void WriteMessage(CLogFile& log, const char* text) {
  log.Append(text, std::strlen(text));
}

// Asks the host's gate whether the main log takes messages now. A gate that fails says no.
bool MainLogOpen() {
  CTclEvalObj gate("Messaging::ShowMessageInLog");
  return gate.Evaluate(false) && gate.GetResult()->GetBoolValue();
}

}  // namespace

void EndLog(CLogFile*& log) {
  if (log == nullptr) {
    return;
  }
  // A file that vanished since the last check gets what only it held before the log ends.
  log->CheckFile();
  log->close();
  delete log;
  log = nullptr;
}

// Neither listener lets an exception reach the host: the message is lost instead.

void MainLogListener(NHexmor::TMsgType type, const char* text, const char*, const char*) {
  try {
    if (g_pMainLog == nullptr) {
      return;
    }
    if (type == kCloseLogs) {
      EndLog(g_pMainLog);
    } else if (text != nullptr && Takes(kMainLogTypes, type) && MainLogOpen() &&
               g_pMainLog != nullptr) {  // the gate is a script: it may have closed the log
      WriteMessage(*g_pMainLog, text);
    }
  } catch (...) {
  }
}

void DebugLogListener(NHexmor::TMsgType type, const char* text, const char*, const char*) {
  try {
    if (g_pDebugLog == nullptr) {
      return;
    }
    if (type == kCloseLogs) {
      EndLog(g_pDebugLog);
    } else if (text != nullptr && Takes(kDebugLogTypes, type)) {
      WriteMessage(*g_pDebugLog, text);
    }
  } catch (...) {
  }
}

extern "C" int InitApp() {
  try {
    if (g_pCallBack == nullptr) {
      g_pCallBack = new CLoggingCallBack;
    }
    CZorvApp* app = CHexmor::NewApp(g_pCallBack, "Logging", "Log file commands", false, "", true);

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

extern "C" int ExitApp() {
  return eAppSuccess;
}
