// The host object: one Tcl interpreter with the host commands, the stack of current hosts,
// and module loading.
//
// The host commands it defines are in HostCommands.cpp.

#include "HexmorHost.h"

#include <sys/stat.h>
#include <tcl.h>

#include <cstdio>
#include <exception>

#include "HostImpl.h"
#include "Module.h"

namespace {

std::uint64_t s_NextSerial = 1;

// Tcl's "exit" ends the process without unwinding: the host ends from Tcl's exit handlers.
void EndOnExit(ClientData host) {
  static_cast<CHexmorHost*>(host)->End();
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
  NHexmorHost::DefineHostCommands(*this);
  Tcl_CreateExitHandler(EndOnExit, this);
}

CHexmorHost::~CHexmorHost() {
  End();
  Tcl_DeleteExitHandler(EndOnExit, this);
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

void CHexmorHost::End() {
  if (m_pImpl->m_bEnded) {
    return;
  }
  m_pImpl->m_bEnded = true;
  NHexmorHost::CCurrentHostScope scope(this);
  CHexmor::SendMsg(NHexmor::eMsgCloseLogs, "");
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
