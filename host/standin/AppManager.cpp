// The application manager's apps and commands: CZorvApp and CAppCommand, CHexmor::NewApp and
// CHexmor::RegisterCommands, the Tcl command that runs an app command (parse its words, call
// its handler with its host as the current one, turn the status into the command's outcome),
// and the global settings. Its other rooms: Parameters.cpp (the parameters and their table),
// ArgumentParser.cpp (the words into CCmdArguments), Broadcast.cpp (listeners and SendMsg),
// HostCommands.cpp (Messaging::SendMsg, Hexmor::Apps and the other host commands).
//
// Errors of a command run carry the command's usage text and the error code {HEXMOR USAGE}.

#include <tcl.h>

#include <exception>
#include <memory>
#include <string>

#include "ArgumentParser.h"
#include "Hexmor.h"
#include "HexmorHost.h"
#include "HostImpl.h"

namespace {

using NHexmorHost::Text;

// ---- Running an app command ---------------------------------------------------------------------

void SetUsageError(Tcl_Interp* interp, const CAppCommand& command, const std::string& reason) {
  std::string message = reason.empty() ? command.GetUsage() : reason + "\n" + command.GetUsage();
  Tcl_SetObjResult(interp, Tcl_NewStringObj(message.c_str(), static_cast<int>(message.size())));
  Tcl_SetErrorCode(interp, "HEXMOR", "USAGE", static_cast<char*>(nullptr));
}

int AppCommandProc(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto* command = static_cast<CAppCommand*>(data);
  CAppCommand::CImpl& impl = *command->GetImpl();
  // The handler's messages and evaluations go to the host whose interpreter runs the command.
  NHexmorHost::CCurrentHostScope scope(impl.m_pHost);
  try {
    CCmdArguments arguments;
    std::string error;
    if (!NHexmorHost::ParseArguments(impl.m_Parameters, objc, objv, arguments, error)) {
      SetUsageError(interp, *command, error);
      return TCL_ERROR;
    }
    CZorvAppCallBack* callback = impl.m_pApp->GetImpl()->m_pCallBack;
    if (callback == nullptr || impl.m_Handler == nullptr) {
      Tcl_SetObjResult(interp, Tcl_ObjPrintf("command \"%s\" has no handler", impl.m_Name.c_str()));
      return TCL_ERROR;
    }
    CTclResultObj result;
    const TAppStatus status = (callback->*impl.m_Handler)(&arguments, &result);
    // The handler may have evaluated scripts; the command's own answer is set only now.
    const bool bHasText = !result.IsEmpty() && Tcl_GetCharLength(result.GetObj()) > 0;
    if (status == eAppSuccess) {
      Tcl_SetObjResult(interp, result.IsEmpty() ? Tcl_NewObj() : result.GetObj());
      return TCL_OK;
    }
    if (bHasText) {
      Tcl_SetObjResult(interp, result.GetObj());
    } else {
      SetUsageError(interp, *command, std::string());
    }
    return TCL_ERROR;
  } catch (const std::exception& exception) {
    Tcl_SetObjResult(
        interp, Tcl_ObjPrintf("command \"%s\" failed: %s", impl.m_Name.c_str(), exception.what()));
  } catch (...) {
    Tcl_SetObjResult(interp,
                     Tcl_ObjPrintf("command \"%s\" failed with an exception", impl.m_Name.c_str()));
  }
  return TCL_ERROR;
}

void AppCommandDeleted(ClientData data) {
  static_cast<CAppCommand*>(data)->GetImpl()->m_Token = nullptr;
}

std::string QualifiedName(const std::string& name) {
  return name.compare(0, 2, "::") == 0 ? name : "::" + name;
}

}  // namespace

// ---- CAppCommand --------------------------------------------------------------------------------

CAppCommand::~CAppCommand() {
  delete m_pImpl;
}

void CAppCommand::SetNotGlobalCommand() {
  m_pImpl->m_bNotGlobal = true;
}

bool CAppCommand::IsNotGlobalCommand() const {
  return m_pImpl->m_bNotGlobal;
}

const char* CAppCommand::GetName() const {
  return m_pImpl->m_Name.c_str();
}

const char* CAppCommand::GetDescription() const {
  return m_pImpl->m_Description.c_str();
}

std::string CAppCommand::GetUsage() const {
  std::string usage = "usage: " + m_pImpl->m_Name;
  for (const auto& parameter : m_pImpl->m_Parameters.Attached()) {
    if (!parameter->IsHidden()) {
      usage += ' ';
      parameter->WriteParamUsage(usage);
    }
  }
  for (const auto& parameter : m_pImpl->m_Parameters.Attached()) {
    if (!parameter->IsHidden()) {
      usage += '\n';
      parameter->WriteUsage(usage);
    }
  }
  return usage;
}

// ---- CZorvApp -----------------------------------------------------------------------------------

CZorvApp::~CZorvApp() {
  delete m_pImpl;
}

CAppCommand* CZorvApp::AddCommand(const char* name, const char* description,
                                  TCommandHandler handler) {
  auto* impl = new CAppCommand::CImpl;
  impl->m_pApp = this;
  impl->m_Name = Text(name);
  impl->m_Description = Text(description);
  impl->m_Handler = handler;
  m_pImpl->m_Commands.push_back(std::make_unique<CAppCommand>(impl));
  return m_pImpl->m_Commands.back().get();
}

const char* CZorvApp::GetName() const {
  return m_pImpl->m_Name.c_str();
}

// ---- CHexmor ------------------------------------------------------------------------------------

CZorvApp* CHexmor::NewApp(CZorvAppCallBack* callback, const char* name, const char* description,
                          bool bHidden, const char* helpTopic, bool bEnabled) {
  CHexmorHost* current = NHexmorHost::CurrentHost();
  if (current == nullptr) {
    return nullptr;
  }
  CHexmorHost::CImpl* host = current->GetImpl();
  auto* impl = new CZorvApp::CImpl;
  impl->m_pCallBack = callback;
  impl->m_Name = Text(name);
  impl->m_Description = Text(description);
  impl->m_HelpTopic = Text(helpTopic);
  impl->m_bHidden = bHidden;
  impl->m_bEnabled = bEnabled;
  host->m_Apps.push_back(std::make_unique<CZorvApp>(impl));
  return host->m_Apps.back().get();
}

bool CHexmor::RegisterCommands(CZorvApp* app) {
  CHexmorHost* host = NHexmorHost::CurrentHost();
  if (host == nullptr || app == nullptr) {
    return false;
  }
  Tcl_Interp* interp = host->GetInterp();
  // Every name must be free or held by an app command before any is registered.
  for (const auto& command : app->GetImpl()->m_Commands) {
    Tcl_CmdInfo info;
    const std::string name = QualifiedName(command->GetImpl()->m_Name);
    if (command->GetImpl()->m_Name.empty() ||
        (Tcl_GetCommandInfo(interp, name.c_str(), &info) != 0 && info.objProc != AppCommandProc)) {
      return false;
    }
  }
  for (const auto& command : app->GetImpl()->m_Commands) {
    const std::string name = QualifiedName(command->GetImpl()->m_Name);
    command->GetImpl()->m_pHost = host;
    command->GetImpl()->m_Token = Tcl_CreateObjCommand(interp, name.c_str(), AppCommandProc,
                                                       command.get(), AppCommandDeleted);
  }
  return true;
}

// ---- Settings -----------------------------------------------------------------------------------

bool CGlobalSettings::GetBool(const char* name) {
  CHexmorHost* host = NHexmorHost::CurrentHost();
  if (host == nullptr || name == nullptr || *name == '\0') {
    return false;
  }
  const std::string qualified = QualifiedName(name);
  Tcl_Obj* value = Tcl_GetVar2Ex(host->GetInterp(), qualified.c_str(), nullptr, TCL_GLOBAL_ONLY);
  int flag = 0;
  if (value == nullptr || Tcl_GetBooleanFromObj(nullptr, value, &flag) != TCL_OK) {
    return false;
  }
  return flag != 0;
}

CGlobalSettings* GetGlobalSettings() {
  static CGlobalSettings settings;
  return &settings;
}
