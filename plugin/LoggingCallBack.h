// CLoggingCallBack: the Logging app's callback object. The host calls the command handlers as
// its members; it also starts the two logs and remembers every temporary log name it handed
// out. Its destructor has the app's temporary files that were never moved removed
// (CLogHandle::RemoveTemporaryFiles).
#pragma once

#include <list>
#include <string>

#include "Hexmor.h"

class CLoggingCallBack : public CZorvAppCallBack {
 public:
  CLoggingCallBack() = default;
  // Removes every temporary log file made, in order, while its name still leads to the very
  // file the log made: a name whose log was moved away, or where something else stands now (a
  // folder, a link, another file), is passed over. Then empties the list.
  ~CLoggingCallBack();
  CLoggingCallBack(const CLoggingCallBack&) = delete;
  CLoggingCallBack& operator=(const CLoggingCallBack&) = delete;

  // A fresh name for a log file: PREFIX + a unique part + "." + EXTENSION in the system's
  // directory for temporary files, created there exclusively and owner-only, so no other
  // process can have placed a file or link at that name. When no such file can be made, the
  // first free name of the fallback series of LogNames.h for that prefix, also created
  // exclusively. The name, in native form, is recorded in m_TempLogNames; "" when no file
  // could be made anywhere.
  std::string MakeTempLogName(const char* prefix, const char* extension);

  // Start the main log or the debug log under a temporary name of its stem (LogNames.h)
  // and register its listener with the host (once in the object's life). A log that is
  // already running is closed first and stays on disk complete. A log whose file cannot be
  // made is destroyed again and its pointer stays null; that is reported once, naming where
  // the file was tried. A log that had to fall back to the working directory is reported too,
  // saying why and where it is.
  void StartMainLog();
  void StartDebugLog();

  // MoveLogs DIRECTORY: moves both logs into the directory. Status 3 with the host's usage when
  // not exactly one directory is given. Each log moves or stays on its own: when one cannot be
  // moved, status 3 with a message (also sent as an error message) that names the directory
  // and, for each log, the reason it stayed and where it is, or where it moved.
  TAppStatus OnMoveLogs(CCmdArguments* arguments, CTclResultObj* result);
  // GetLogFile ?-debug?: the main (or debug) log's current name; "" when there is none.
  TAppStatus OnGetLogFile(CCmdArguments* arguments, CTclResultObj* result);
  // RegisterDebugLogListener: starts the debug log; always status 1.
  TAppStatus OnRegisterDebugLogListener(CCmdArguments* arguments, CTclResultObj* result);

  const std::list<std::string>& GetTempLogNames() const { return m_TempLogNames; }

 private:
  std::list<std::string> m_TempLogNames;
  bool m_bMainListenerRegistered = false;
  bool m_bDebugListenerRegistered = false;
};
