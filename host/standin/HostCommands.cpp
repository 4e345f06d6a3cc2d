// The host commands, every one registered from the table kHostCommands and run through
// InHostScope, which makes the command's own host the current one while it runs (so a message
// it sends, or a module it loads, reaches that host whichever host was current before) and
// turns an exception into a plain error.
//
// Host commands defined in every interpreter:
//   Messaging::ShowMessageInLog     answers 1; a script may redefine it (a proc answering 0
//                                   keeps messages out of the main log)
//   Messaging::SendMsg TYPE TEXT    broadcasts a message to the listeners
//   GetProjectOption -directory     the value of ::Hexmor::ProjectDirectory ("" while no
//                                   project is open)
//   AppInfo ProductDir              the value of ::Hexmor::ProductDir (set at start to the
//                                   directory two levels above the executable)
//   Hexmor::LoadApp FILE            loads a plug-in module and answers its InitApp's status
//   Hexmor::Apps, Hexmor::Commands, Hexmor::Listeners   what the application manager holds
// and the namespace ::Settings, which holds the global settings as variables.

#include <tcl.h>

#include <string>

#include "Hexmor.h"
#include "HexmorHost.h"
#include "HostImpl.h"

namespace {

// A host command's body: the host it belongs to, then the arguments of a Tcl command.
using THostCommandBody = int (*)(CHexmorHost& host, Tcl_Interp* interp, int objc,
                                 Tcl_Obj* const objv[]);

// The Tcl command of `Body`: runs it with its host (the client data) as the current host.
template <THostCommandBody Body>
int InHostScope(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  CHexmorHost& host = *static_cast<CHexmorHost*>(data);
  NHexmorHost::CCurrentHostScope scope(&host);
  try {
    return Body(host, interp, objc, objv);
  } catch (...) {
    return TCL_ERROR;
  }
}

Tcl_Obj* NewTextObj(const std::string& text) {
  return NHexmorHost::NewObjFromExternal(text);
}

int ShowMessageInLogCmd(CHexmorHost&, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc != 1) {
    Tcl_WrongNumArgs(interp, 1, objv, nullptr);
    return TCL_ERROR;
  }
  // The gate runs for every message. The interpreter starts each command with an empty result
  // object that only it holds, once the readers of the previous answer have let go of theirs;
  // the answer is written into that object, so no object is made and freed per message.
  Tcl_Obj* result = Tcl_GetObjResult(interp);
  if (Tcl_IsShared(result)) {
    Tcl_SetObjResult(interp, Tcl_NewIntObj(1));
  } else {
    Tcl_SetIntObj(result, 1);
  }
  return TCL_OK;
}

int SendMsgCmd(CHexmorHost&, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc != 3) {
    Tcl_WrongNumArgs(interp, 1, objv, "type text");
    return TCL_ERROR;
  }
  int type = 0;
  if (Tcl_GetIntFromObj(interp, objv[1], &type) != TCL_OK) {
    return TCL_ERROR;
  }
  const std::string text = NHexmorHost::ExternalFromObj(objv[2]);
  CHexmor::SendMsg(static_cast<NHexmor::TMsgType>(type), text.c_str());
  Tcl_ResetResult(interp);
  return TCL_OK;
}

// Answers the variable `name` of the host, "" when it is unset.
void SetResultFromVariable(Tcl_Interp* interp, const char* name) {
  Tcl_Obj* value = Tcl_GetVar2Ex(interp, name, nullptr, TCL_GLOBAL_ONLY);
  Tcl_SetObjResult(interp, value != nullptr ? value : Tcl_NewObj());
}

int GetProjectOptionCmd(CHexmorHost&, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  static const char* const options[] = {"-directory", nullptr};
  int index = 0;
  if (objc != 2) {
    Tcl_WrongNumArgs(interp, 1, objv, "option");
    return TCL_ERROR;
  }
  if (Tcl_GetIndexFromObj(interp, objv[1], options, "option", TCL_EXACT, &index) != TCL_OK) {
    return TCL_ERROR;
  }
  SetResultFromVariable(interp, "::Hexmor::ProjectDirectory");
  return TCL_OK;
}

int AppInfoCmd(CHexmorHost&, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  static const char* const keys[] = {"ProductDir", nullptr};
  int index = 0;
  if (objc != 2) {
    Tcl_WrongNumArgs(interp, 1, objv, "key");
    return TCL_ERROR;
  }
  if (Tcl_GetIndexFromObj(interp, objv[1], keys, "key", TCL_EXACT, &index) != TCL_OK) {
    return TCL_ERROR;
  }
  SetResultFromVariable(interp, "::Hexmor::ProductDir");
  return TCL_OK;
}

int LoadAppCmd(CHexmorHost& host, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc != 2) {
    Tcl_WrongNumArgs(interp, 1, objv, "file");
    return TCL_ERROR;
  }
  std::string error;
  int status = 0;
  if (!host.LoadModule(NHexmorHost::ExternalFromObj(objv[1]), error, &status)) {
    Tcl_SetObjResult(interp, NHexmorHost::NewObjFromExternal(error));
    return TCL_ERROR;
  }
  Tcl_SetObjResult(interp, Tcl_NewIntObj(status));
  return TCL_OK;
}

// Hexmor::Apps: {name description} of every app not hidden.
int AppsCmd(CHexmorHost& host, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc != 1) {
    Tcl_WrongNumArgs(interp, 1, objv, nullptr);
    return TCL_ERROR;
  }
  Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
  for (const auto& app : host.GetImpl()->m_Apps) {
    const CZorvApp::CImpl& impl = *app->GetImpl();
    if (!impl.m_bHidden) {
      Tcl_Obj* entry[] = {NewTextObj(impl.m_Name), NewTextObj(impl.m_Description)};
      Tcl_ListObjAppendElement(nullptr, list, Tcl_NewListObj(2, entry));
    }
  }
  Tcl_SetObjResult(interp, list);
  return TCL_OK;
}

// Hexmor::Commands: {app name description notGlobal registered} of every app command.
int CommandsCmd(CHexmorHost& host, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc != 1) {
    Tcl_WrongNumArgs(interp, 1, objv, nullptr);
    return TCL_ERROR;
  }
  Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
  for (const auto& app : host.GetImpl()->m_Apps) {
    for (const auto& command : app->GetImpl()->m_Commands) {
      const CAppCommand::CImpl& impl = *command->GetImpl();
      Tcl_Obj* entry[] = {NewTextObj(app->GetImpl()->m_Name), NewTextObj(impl.m_Name),
                          NewTextObj(impl.m_Description), Tcl_NewBooleanObj(impl.m_bNotGlobal),
                          Tcl_NewBooleanObj(impl.m_Token != nullptr)};
      Tcl_ListObjAppendElement(nullptr, list, Tcl_NewListObj(5, entry));
    }
  }
  Tcl_SetObjResult(interp, list);
  return TCL_OK;
}

// Hexmor::Listeners: {name description} of every listener not hidden, in order.
int ListenersCmd(CHexmorHost& host, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc != 1) {
    Tcl_WrongNumArgs(interp, 1, objv, nullptr);
    return TCL_ERROR;
  }
  Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
  for (const auto& listener : host.GetImpl()->m_Listeners) {
    if (!listener.m_bHidden) {
      Tcl_Obj* entry[] = {NewTextObj(listener.m_Name), NewTextObj(listener.m_Description)};
      Tcl_ListObjAppendElement(nullptr, list, Tcl_NewListObj(2, entry));
    }
  }
  Tcl_SetObjResult(interp, list);
  return TCL_OK;
}

// Every host command: its qualified name and its Tcl command.
struct CHostCommand {
  const char* m_pName;
  Tcl_ObjCmdProc* m_pProc;
};

constexpr CHostCommand kHostCommands[] = {
    {"::Messaging::ShowMessageInLog", InHostScope<ShowMessageInLogCmd>},
    {"::GetProjectOption", InHostScope<GetProjectOptionCmd>},
    {"::AppInfo", InHostScope<AppInfoCmd>},
    {"::Hexmor::LoadApp", InHostScope<LoadAppCmd>},
    {"::Messaging::SendMsg", InHostScope<SendMsgCmd>},
    {"::Hexmor::Apps", InHostScope<AppsCmd>},
    {"::Hexmor::Commands", InHostScope<CommandsCmd>},
    {"::Hexmor::Listeners", InHostScope<ListenersCmd>},
};

}  // namespace

namespace NHexmorHost {

void DefineHostCommands(CHexmorHost& host) {
  Tcl_Interp* interp = host.GetInterp();
  for (const char* name : {"::Messaging", "::Settings", "::Hexmor"}) {
    if (Tcl_FindNamespace(interp, name, nullptr, TCL_GLOBAL_ONLY) == nullptr) {
      Tcl_CreateNamespace(interp, name, nullptr, nullptr);
    }
  }
  for (const CHostCommand& command : kHostCommands) {
    Tcl_CreateObjCommand(interp, command.m_pName, command.m_pProc, &host, nullptr);
  }

  Tcl_SetVar2Ex(interp, "::Hexmor::ProjectDirectory", nullptr, Tcl_NewObj(), TCL_GLOBAL_ONLY);
  const char* productDir = "file dirname [file dirname [info nameofexecutable]]";
  Tcl_Obj* value = Tcl_EvalEx(interp, productDir, -1, TCL_EVAL_GLOBAL) == TCL_OK
                       ? Tcl_GetObjResult(interp)
                       : Tcl_NewObj();
  Tcl_SetVar2Ex(interp, "::Hexmor::ProductDir", nullptr, value, TCL_GLOBAL_ONLY);
  Tcl_ResetResult(interp);
}

}  // namespace NHexmorHost
