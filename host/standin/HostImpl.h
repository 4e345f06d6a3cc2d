// Internals of the host stand-in shared by its translation units: what one host keeps (the
// evaluator's command cache, apps, listeners) and what the application manager keeps of apps
// and their commands. The command cache is CommandCache.h; the text conversion between the
// plug-in's 8-bit strings and Tcl, which every part of the stand-in uses, is TextConversion.h,
// included here for them. Nothing outside host/standin includes this header.
#pragma once

#include <tcl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CommandCache.h"
#include "Hexmor.h"
#include "HexmorHost.h"
#include "Parameters.h"
#include "TextConversion.h"

namespace NHexmorHost {

// ---- The application manager ---------------------------------------------------------------

// `text`, or "" for null: how the manager takes the plug-in's optional strings.
//   Text(nullptr) => "";  Text("a") => "a"
inline std::string Text(const char* text) {
  return text != nullptr ? text : "";
}

// One registered listener, as Hexmor::Listeners shows it.
struct CListenerEntry {
  TMsgListener m_Function = nullptr;
  std::string m_Name;
  std::string m_Description;
  bool m_bHidden = false;
};

}  // namespace NHexmorHost

// ---- Apps and commands -------------------------------------------------------------------------

struct CZorvApp::CImpl {
  CZorvAppCallBack* m_pCallBack = nullptr;
  std::string m_Name;
  std::string m_Description;
  std::string m_HelpTopic;
  bool m_bHidden = false;
  bool m_bEnabled = true;
  std::vector<std::unique_ptr<CAppCommand>> m_Commands;
};

struct CAppCommand::CImpl {
  CZorvApp* m_pApp = nullptr;
  std::string m_Name;
  std::string m_Description;
  TCommandHandler m_Handler = nullptr;
  NHexmorHost::CCommandParameters m_Parameters;  // owned, with the table the parser reads
  bool m_bNotGlobal = false;
  Tcl_Command m_Token = nullptr;  // the Tcl command while it is registered
  // The host whose interpreter holds the command (set when registered): the handler runs with
  // it as the current host, whichever host was current when the interpreter called it.
  CHexmorHost* m_pHost = nullptr;
};

// ---- One host ----------------------------------------------------------------------------------

struct CHexmorHost::CImpl {
  // How deeply broadcasts may nest (a listener that sends a message while it is being called).
  // Deeper messages are dropped, so a listener that always sends cannot exhaust the stack.
  static constexpr int kMaxSendDepth = 8;

  // Read for every message and every evaluation: kept together at the start.
  std::uint64_t m_Serial = 0;  // unique per host in the process, never 0
  int m_SendDepth = 0;
  std::vector<NHexmorHost::CListenerEntry> m_Listeners;
  bool m_bEnded = false;  // End has run

  // The evaluator's parsed command texts; entries made here carry m_Serial as their owner.
  NHexmorHost::CCommandCache m_Commands;
  std::vector<std::unique_ptr<CZorvApp>> m_Apps;
  std::string m_InitError;
};

namespace NHexmorHost {
// The current host, as CHexmorHost::Current() answers it; the evaluator and the application
// manager read it here, without a call, on every message and every evaluation.
extern CHexmorHost* g_pCurrentHost;
inline CHexmorHost* CurrentHost() {
  return g_pCurrentHost;
}
// Starts Tcl's process-wide state (executable, encodings) once; later calls do nothing.
// `argv0` as for CHexmorHost.
void StartTcl(const char* argv0);
// Defines the host commands in the interpreter of `host` (Messaging::*, GetProjectOption,
// AppInfo, Hexmor::*; see HostCommands.cpp), their namespaces and the variables they answer
// from. Each runs with `host` as the current host.
void DefineHostCommands(CHexmorHost& host);
// The host `host` as the current one while an object of this type lives.
class CCurrentHostScope {
 public:
  explicit CCurrentHostScope(CHexmorHost* host);
  ~CCurrentHostScope();
  CCurrentHostScope(const CCurrentHostScope&) = delete;
  CCurrentHostScope& operator=(const CCurrentHostScope&) = delete;

 private:
  CHexmorHost* m_pSaved;
};
}  // namespace NHexmorHost
