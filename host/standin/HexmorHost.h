// The host stand-in's own face: the object that owns the Tcl interpreter and everything the
// application manager keeps (apps, commands, listeners). The shell and the tests create one;
// a real host replaces this whole target.
#pragma once

#include <string>

#include "TclEval.h"

struct Tcl_Interp;

class HEXMOR_HOST_API CHexmorHost {
 public:
  // Creates the interpreter, initializes Tcl's script library, defines the host commands
  // (Messaging::*, GetProjectOption, AppInfo, Hexmor::*) and becomes the current host.
  // Scripts and tests set the host's answers through variables:
  //   ::Hexmor::ProjectDirectory  answered by "GetProjectOption -directory"; "" (no project
  //                               open) at start
  //   ::Hexmor::ProductDir        answered by "AppInfo ProductDir"; at start the directory
  //                               two levels above the executable
  //   ::Settings::NAME            the global setting "Settings::NAME" (CGlobalSettings)
  // `argv0` names the executable (for "info nameofexecutable"); null takes the process's own.
  explicit CHexmorHost(const char* argv0 = nullptr);
  // Ends the host (End), then deletes the interpreter and drops every app, command and
  // listener. The previous host, if any, becomes current again.
  ~CHexmorHost();
  CHexmorHost(const CHexmorHost&) = delete;
  CHexmorHost& operator=(const CHexmorHost&) = delete;

  // The host that CHexmor and the evaluator work on; null when there is none.
  static CHexmorHost* Current();

  Tcl_Interp* GetInterp() const { return m_pInterp; }
  // Why Tcl's script library could not be initialized; "" when it was.
  const std::string& InitError() const;

  // Evaluates `script` at global level. Returns true on success; `result` (when not null)
  // gets the result or the error text.
  bool Eval(const std::string& script, std::string* result = nullptr);

  // Opens the plug-in module at `path` and calls its InitApp. A name without a directory is
  // the file of that name in the working directory when there is one, as for Tcl's "load",
  // and otherwise left to the system's search for libraries. False, with a message naming
  // the file in `error`, when the module cannot be opened or has no InitApp; `status`
  // (when not null) gets InitApp's answer. InitApp runs with this host as the current one. A
  // module, once opened, stays loaded until the process ends, since its listeners and
  // handlers may be registered; loading it again calls its InitApp again.
  bool LoadModule(const std::string& path, std::string& error, int* status = nullptr);

  // Tells the listeners that the host ends: broadcasts message type 16 (the logs are closed)
  // once, with this host current; later calls do nothing. The destructor calls it, and so does
  // Tcl's "exit" (through an exit handler), so the logs hear of a script's end, of "exit" and
  // of an ending that a program such as the shell turns into one of these.
  void End();

  struct CImpl;
  CImpl* GetImpl() const { return m_pImpl; }

 private:
  Tcl_Interp* m_pInterp;
  CImpl* m_pImpl;
  CHexmorHost* m_pPrevious;
};
