// CLoggingCallBack: the Logging app's callback object. The host calls the command handlers as
// its members; it also starts the two logs and remembers every temporary log name it handed
// out, so that its destructor can remove the files that were never moved.
#pragma once

#include <list>
#include <string>

#include "Hexmor.h"

class CLoggingCallBack : public CZorvAppCallBack {
 public:
  CLoggingCallBack() = default;
  // Deletes, with force, every temporary log name handed out, in order; a name whose log was
  // moved no longer exists and is passed over. Then empties the list.
  ~CLoggingCallBack();
  CLoggingCallBack(const CLoggingCallBack&) = delete;
  CLoggingCallBack& operator=(const CLoggingCallBack&) = delete;

  // A fresh name for a log file: PREFIX + a unique part + "." + EXTENSION in the system's
  // directory for temporary files, created there exclusively and owner-only, so no other
  // process can have placed a file or link at that name. When no such file can be made, the
  // first free name of the series ./zorvkit0.log, ./zorvkit1.log, ... (whatever the prefix),
  // also created exclusively. The name, in native form, is recorded in m_TempLogNames.
  std::string MakeTempLogName(const char* prefix, const char* extension);

  // Start the main log ("zorvkit...") or the debug log ("zorvkitdbg...") under a temporary
  // name and register its listener with the host (once in the object's life). A log that is
  // already running is closed first and stays on disk complete. A log whose file cannot be
  // opened is destroyed again and its pointer stays null; nothing is reported.
  void StartMainLog();
  void StartDebugLog();

  // MoveLogs DIRECTORY: moves both logs into the directory. Status 3 with the host's usage when
  // not exactly one directory is given; status 3 with a message naming the directory (also
  // sent as an error message) when a log could not be moved, which then stays where it was.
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
