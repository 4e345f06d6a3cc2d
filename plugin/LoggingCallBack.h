// CLoggingCallBack: the Logging app's callback object. The host calls the command handlers as
// its members; it also starts the two logs and remembers every temporary log name it handed
// out, so that its destructor can remove the files that were never moved.
#pragma once

#include <list>
#include <string>

#include "Hexmor.h"
#include "platform/LogOs.h"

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
  // first free name of the fallback series of LogNames.h (whatever the prefix),
  // also created exclusively. The name, in native form, is recorded in m_TempLogNames.
  std::string MakeTempLogName(const char* prefix, const char* extension);
  // The same, leaving the new file open: `handle` gets the log layer's handle on it and
  // `absolute` its absolute name. When no file could be made anywhere, the answer is "" and
  // `problem` says where it was tried and why it failed.
  std::string MakeTempLogName(const char* prefix, const char* extension,
                              NLogOs::TFileHandle& handle, std::string& absolute,
                              std::string& problem);

  // Start the main log or the debug log under a temporary name of its stem (LogNames.h)
  // and register its listener with the host (once in the object's life). A log that is
  // already running is closed first and stays on disk complete. A log whose file cannot be
  // made is destroyed again and its pointer stays null; that is reported once, naming where
  // the file was tried.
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

  // Records a temporary log file that a log made for itself (made anew under a fresh
  // temporary name when its own vanished): `absolute` its name, `handle` the handle that
  // created it. It is removed with the others, while it is still that file.
  void AdoptTempLog(const std::string& absolute, NLogOs::TFileHandle handle);

 private:
  void RecordMadeFile(const std::string& absolute, NLogOs::TFileHandle handle);

  std::list<std::string> m_TempLogNames;
  // The files made for those names: absolute name and identity, so that only they are removed.
  struct CMadeFile {
    std::string m_Name;
    NLogOs::CFileIdentity m_Identity;
  };
  std::list<CMadeFile> m_MadeFiles;
  bool m_bMainListenerRegistered = false;
  bool m_bDebugListenerRegistered = false;
};
