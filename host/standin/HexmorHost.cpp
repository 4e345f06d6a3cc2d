// The host object: one Tcl interpreter with the host commands, the stack of current hosts,
// and module loading.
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

#include "HexmorHost.h"

#include <sys/stat.h>
#include <tcl.h>

#include <cstdio>
#include <exception>

#include "HostImpl.h"
#include "Module.h"

namespace {

std::uint64_t s_NextSerial = 1;

// ---- Host commands -----------------------------------------------------------------------------

int ShowMessageInLogCmd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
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

// Answers the variable `name` of the host, "" when it is unset.
void SetResultFromVariable(Tcl_Interp* interp, const char* name) {
  Tcl_Obj* value = Tcl_GetVar2Ex(interp, name, nullptr, TCL_GLOBAL_ONLY);
  Tcl_SetObjResult(interp, value != nullptr ? value : Tcl_NewObj());
}

int GetProjectOptionCmd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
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

int AppInfoCmd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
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

int LoadAppCmd(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc != 2) {
    Tcl_WrongNumArgs(interp, 1, objv, "file");
    return TCL_ERROR;
  }
  auto* host = static_cast<CHexmorHost*>(data);
  std::string error;
  int status = 0;
  if (!host->LoadModule(NHexmorHost::ExternalFromObj(objv[1]), error, &status)) {
    Tcl_SetObjResult(interp, NHexmorHost::NewObjFromExternal(error));
    return TCL_ERROR;
  }
  Tcl_SetObjResult(interp, Tcl_NewIntObj(status));
  return TCL_OK;
}

void DefineHostCommands(CHexmorHost* host) {
  Tcl_Interp* interp = host->GetInterp();
  for (const char* name : {"::Messaging", "::Settings", "::Hexmor"}) {
    if (Tcl_FindNamespace(interp, name, nullptr, TCL_GLOBAL_ONLY) == nullptr) {
      Tcl_CreateNamespace(interp, name, nullptr, nullptr);
    }
  }
  Tcl_CreateObjCommand(interp, "::Messaging::ShowMessageInLog", ShowMessageInLogCmd, host, nullptr);
  Tcl_CreateObjCommand(interp, "::GetProjectOption", GetProjectOptionCmd, host, nullptr);
  Tcl_CreateObjCommand(interp, "::AppInfo", AppInfoCmd, host, nullptr);
  Tcl_CreateObjCommand(interp, "::Hexmor::LoadApp", LoadAppCmd, host, nullptr);
  NHexmorHost::DefineManagerCommands(interp);

  Tcl_SetVar2Ex(interp, "::Hexmor::ProjectDirectory", nullptr, Tcl_NewObj(), TCL_GLOBAL_ONLY);
  const char* productDir = "file dirname [file dirname [info nameofexecutable]]";
  Tcl_Obj* value = Tcl_EvalEx(interp, productDir, -1, TCL_EVAL_GLOBAL) == TCL_OK
                       ? Tcl_GetObjResult(interp)
                       : Tcl_NewObj();
  Tcl_SetVar2Ex(interp, "::Hexmor::ProductDir", nullptr, value, TCL_GLOBAL_ONLY);
  Tcl_ResetResult(interp);
}

}  // namespace

namespace NHexmorHost {

CHexmorHost* g_pCurrentHost = nullptr;

void StartTcl(const char* argv0) {
  // Tcl finds its executable, encodings and script library once per process.
  static bool s_bStarted = false;
  if (!s_bStarted) {
    const std::string executable = argv0 != nullptr ? argv0 : NHexmorOs::ExecutablePath();
    Tcl_FindExecutable(executable.empty() ? nullptr : executable.c_str());
    s_bStarted = true;
  }
}

CCurrentHostScope::CCurrentHostScope(CHexmorHost* host) : m_pSaved(g_pCurrentHost) {
  g_pCurrentHost = host;
}

CCurrentHostScope::~CCurrentHostScope() {
  g_pCurrentHost = m_pSaved;
}

}  // namespace NHexmorHost

CHexmorHost::CHexmorHost(const char* argv0) : m_pInterp(nullptr), m_pImpl(new CImpl) {
  NHexmorHost::StartTcl(argv0);
  m_pImpl->m_Serial = s_NextSerial++;
  m_pInterp = Tcl_CreateInterp();
  m_pPrevious = NHexmorHost::g_pCurrentHost;
  NHexmorHost::g_pCurrentHost = this;

  if (Tcl_Init(m_pInterp) != TCL_OK) {
    // Without its script library the interpreter still runs the built-in commands, but not
    // those written in Tcl (package, auto-loading, tcltest). Say so once, clearly.
    m_pImpl->m_InitError = "Tcl's script library could not be initialized: " +
                           NHexmorHost::ExternalFromObj(Tcl_GetObjResult(m_pInterp));
    std::fprintf(stderr, "hexmor: %s\n", m_pImpl->m_InitError.c_str());
  }
  DefineHostCommands(this);
}

CHexmorHost::~CHexmorHost() {
  if (NHexmorHost::g_pCurrentHost == this) {
    NHexmorHost::g_pCurrentHost = m_pPrevious;
  } else {
    for (CHexmorHost* host = NHexmorHost::g_pCurrentHost; host != nullptr;
         host = host->m_pPrevious) {
      if (host->m_pPrevious == this) {
        host->m_pPrevious = m_pPrevious;
        break;
      }
    }
  }
  m_pImpl->m_Commands.Clear();
  {
    // Command deletion callbacks may reach the application manager; it must find this host.
    NHexmorHost::CCurrentHostScope scope(this);
    Tcl_DeleteInterp(m_pInterp);
  }
  m_pImpl->m_Listeners.clear();
  m_pImpl->m_Apps.clear();
  delete m_pImpl;
}

CHexmorHost* CHexmorHost::Current() {
  return NHexmorHost::g_pCurrentHost;
}

const std::string& CHexmorHost::InitError() const {
  return m_pImpl->m_InitError;
}

bool CHexmorHost::Eval(const std::string& script, std::string* result) {
  NHexmorHost::CCurrentHostScope scope(this);
  Tcl_Obj* code = NHexmorHost::NewObjFromExternal(script);
  Tcl_IncrRefCount(code);
  const bool ok = Tcl_EvalObjEx(m_pInterp, code, TCL_EVAL_GLOBAL) == TCL_OK;
  Tcl_DecrRefCount(code);
  if (result != nullptr) {
    *result = NHexmorHost::ExternalFromObj(Tcl_GetObjResult(m_pInterp));
  }
  return ok;
}

namespace {

// The file a module name stands for. A name without a directory is taken relative to the
// working directory when such a file is there, as Tcl's own "load" takes a file name; only a
// name found nowhere there is left to the system's search (the library path, and on Windows
// the executable's folder). The system would otherwise search its own places alone and load a
// module of that name from elsewhere, or none.
std::string ResolveModuleName(const std::string& path) {
  Tcl_Obj* name = NHexmorHost::NewObjFromExternal(path);
  Tcl_IncrRefCount(name);
  std::string resolved = path;
  int parts = 0;
  Tcl_Obj* split = Tcl_FSSplitPath(name, &parts);
  Tcl_IncrRefCount(split);
  Tcl_DecrRefCount(split);
  Tcl_StatBuf* status = Tcl_AllocStatBuf();
  if (parts == 1 && Tcl_FSGetPathType(name) == TCL_PATH_RELATIVE && Tcl_FSStat(name, status) == 0 &&
      S_ISREG(status->st_mode)) {
    Tcl_Obj* absolute = Tcl_FSGetNormalizedPath(nullptr, name);
    if (absolute != nullptr) {
      resolved = NHexmorHost::ExternalFromObj(absolute);
    }
  }
  Tcl_Free(reinterpret_cast<char*>(status));
  Tcl_DecrRefCount(name);
  return resolved;
}

}  // namespace

bool CHexmorHost::LoadModule(const std::string& path, std::string& error, int* status) {
  std::string reason;
  // Never closed: see Module.h.
  void* module = NHexmorOs::OpenModule(ResolveModuleName(path), reason);
  if (module == nullptr) {
    error = "cannot load the module \"" + path + "\": " + reason;
    return false;
  }
  NHexmorOs::TModuleEntry initApp = NHexmorOs::FindEntry(module, "InitApp");
  if (initApp == nullptr) {
    error = "the module \"" + path + "\" has no entry InitApp";
    return false;
  }
  int answer = 0;
  try {
    NHexmorHost::CCurrentHostScope scope(this);
    answer = initApp();
  } catch (const std::exception& exception) {
    error = "InitApp of the module \"" + path + "\" failed: " + exception.what();
    return false;
  } catch (...) {
    error = "InitApp of the module \"" + path + "\" failed with an exception";
    return false;
  }
  if (status != nullptr) {
    *status = answer;
  }
  return true;
}
