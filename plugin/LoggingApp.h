// The Logging app's module-wide state and its message listeners.
#pragma once

#include "Hexmor.h"
#include "LogFile.h"
#include "LoggingCallBack.h"

// The single callback object, created by the first InitApp and never destroyed by the module.
extern CLoggingCallBack* g_pCallBack;
// The main and the debug log; null while there is none.
extern CLogFile* g_pMainLog;
extern CLogFile* g_pDebugLog;

// Main log: types 0-4, 7 and 8 while "Messaging::ShowMessageInLog" answers true, asked afresh
// for every message. Debug log: types 0-5, 7 and 8, always. Type 16 closes and destroys the
// listener's log. Every other type, and a null text, is ignored. A message is written exactly
// as it arrives and flushed at once.
void MainLogListener(NHexmor::TMsgType type, const char* text, const char*, const char*);
void DebugLogListener(NHexmor::TMsgType type, const char* text, const char*, const char*);

// Ends `log` (nothing when null): its file is checked first, so that a file that vanished since
// the last check gets back what only it held, then the log is closed, deleted and the pointer
// cleared. Every end of a log goes through here: message type 16 and a log started anew.
void EndLog(CLogFile*& log);

// The module's entry and exit, exported under these plain names.
extern "C" int InitApp();
extern "C" int ExitApp();
