// The evaluator's roads that few evaluations take: a command text with substitutions run as a
// script, a failed evaluation recorded with its message, and a command kept as text while no
// host runs. The common road and the full road that call them are in TclEval.cpp.

#include <tcl.h>

#include <string>
#include <vector>

#include "EvalState.h"
#include "HostImpl.h"
#include "TextConversion.h"

namespace NHexmorHost {

// Keeps the command `text` in `state` while no host runs: parsed when a host exists. Tcl must
// be started for the argument objects all the same.
void KeepUnparsed(CEvalState& state, const char* text) {
  StartTcl(nullptr);
  state.Rare().m_Text = text;
}

// Records a failed evaluation with `message`; returns false.
bool Fail(CTclResultObj& result, CTclResultObj* external, const std::string& message) {
  result.SetFailure(message);
  if (external != nullptr) {
    external->SetFailure(message);
  }
  return false;
}

// Runs a command text with substitutions: the text alone as a script, or, with arguments,
// the text substituted into its words and then those words with the arguments.
int RunSubstituted(Tcl_Interp* interp, CCachedCommand& command, int argumentCount,
                   Tcl_Obj* const* arguments, int flags) {
  if (argumentCount == 0) {
    return Tcl_EvalObjEx(interp, command.m_pScript.Get(), flags);
  }
  if (!command.m_pListScript) {
    Tcl_Obj* listScript = Tcl_NewStringObj("list ", -1);
    Tcl_AppendObjToObj(listScript, command.m_pScript.Get());
    command.m_pListScript.Reset(listScript);
  }
  int code = Tcl_EvalObjEx(interp, command.m_pListScript.Get(), flags);
  if (code != TCL_OK) {
    return code;
  }
  const CObjRef substituted(Tcl_GetObjResult(interp));
  int substitutedCount = 0;
  Tcl_Obj** substitutedWords = nullptr;
  Tcl_ListObjGetElements(nullptr, substituted.Get(), &substitutedCount, &substitutedWords);
  std::vector<Tcl_Obj*> all(substitutedWords, substitutedWords + substitutedCount);
  all.insert(all.end(), arguments, arguments + argumentCount);
  if (all.empty()) {
    Tcl_ResetResult(interp);
  } else {
    code = Tcl_EvalObjv(interp, static_cast<int>(all.size()), all.data(), flags);
  }
  return code;
}

bool FailWithCode(Tcl_Interp* interp, int code, CTclResultObj& result, CTclResultObj* external) {
  std::string message = ExternalFromObj(Tcl_GetObjResult(interp));
  if (message.empty() && code != TCL_ERROR) {
    message = "command returned code " + std::to_string(code);
  }
  return Fail(result, external, message);
}

}  // namespace NHexmorHost
