// The evaluator's full road: binding a command text by the cache's full look-up (or keeping it
// while no host runs), taking a new host's parse, and evaluating in every case the common road
// of TclEval.cpp does not take: no host or another host, arguments, a command text with
// substitutions, an empty command, an error pending, and an evaluation from inside a running
// script.
//
// Argument words are laid out with the cached command words in one array (on the stack unless
// the command is long) and handed to Tcl_EvalObjv: no list object is built, grown or trimmed
// per evaluation.

#include <tcl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EvalState.h"
#include "HexmorHost.h"
#include "HostImpl.h"
#include "TextConversion.h"

namespace NHexmorHost {

namespace {

// Words an evaluation passes from the stack; longer commands take a heap array.
constexpr int kStackWords = 16;

// Keeps the command `text` in `state` while no host runs: parsed when a host exists. Tcl must
// be started for the argument objects all the same.
void KeepUnparsed(CEvalState& state, const char* text) {
  StartTcl(nullptr);
  state.Rare().m_Text = text;
}

// Takes `host`'s parse of the command text; returns the new command. The arguments stay.
CCachedCommand* RebindWords(CEvalState& state, Tcl_Obj*& value, CHexmorHost& host) {
  const char* text = state.m_pCommand           ? state.m_pCommand->m_Text.c_str()
                     : state.m_pRare != nullptr ? state.m_pRare->m_Text.c_str()
                                                : "";
  CCommandRef rebound = FindCommand(host, text);
  Tcl_IncrRefCount(rebound->m_pWords.Get());
  if (value != nullptr) {
    Tcl_DecrRefCount(value);
  }
  value = rebound->m_pWords.Get();
  // The old command goes only now: `text` may be its own.
  state.m_pCommand = std::move(rebound);
  if (state.m_pRare != nullptr) {
    state.m_pRare->m_Text.clear();
  }
  state.m_bPlainWords =
      !state.m_pCommand->m_Words.IsEmpty() && state.m_Arguments.IsEmpty() && !state.m_bPendingError;
  return state.m_pCommand.Get();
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

// Runs `command` with `argumentCount` argument words after its own. The command words and the
// arguments are laid out side by side in one array (on the stack unless the command is long),
// and the run holds references of its own to the arguments, so they stay alive whatever the
// command does to the evaluation object that keeps them.
int RunWithArguments(Tcl_Interp* interp, CCachedCommand& command, int argumentCount,
                     Tcl_Obj* const* kept, int flags) {
  const int wordCount = static_cast<int>(command.m_Words.Size());
  const int count = wordCount + argumentCount;
  Tcl_Obj* stackWords[kStackWords];
  std::vector<Tcl_Obj*> heapWords;
  Tcl_Obj** words = stackWords;
  if (count > kStackWords) {
    heapWords.resize(static_cast<std::size_t>(count));
    words = heapWords.data();
  }
  std::copy(command.m_Words.Data(), command.m_Words.Data() + wordCount, words);
  Tcl_Obj** arguments = words + wordCount;
  for (int i = 0; i < argumentCount; ++i) {
    arguments[i] = kept[i];
    Tcl_IncrRefCount(arguments[i]);
  }
  const int code = command.HasSubstitutions()
                       ? RunSubstituted(interp, command, argumentCount, arguments, flags)
                       : Tcl_EvalObjv(interp, count, words, flags);
  for (int i = 0; i < argumentCount; ++i) {
    Tcl_DecrRefCount(arguments[i]);
  }
  return code;
}

}  // namespace

CCommandRef FindCommand(CHexmorHost& host, const char* text) {
  CHexmorHost::CImpl& impl = *host.GetImpl();
  return impl.m_Commands.Find(text, impl.m_Serial);
}

void BindWords(CEvalState& state, Tcl_Obj*& value, const char* command) {
  const char* text = command != nullptr ? command : "";
  if (CHexmorHost* host = CurrentHost(); host != nullptr) {
    state.m_pCommand = FindCommand(*host, text);
    value = state.m_pCommand->m_pWords.Get();
    Tcl_IncrRefCount(value);
    state.m_bPlainWords = !state.m_pCommand->m_Words.IsEmpty();
  } else {
    KeepUnparsed(state, text);
  }
}

void UnbindWords(CEvalState& state, Tcl_Obj*& value) {
  if (value != nullptr) {
    Tcl_DecrRefCount(value);
    value = nullptr;
  }
  state.m_bPlainWords = false;
  state.DropArguments();
  if (state.m_pCommand) {
    state.m_pCommand.Reset();
  } else if (state.m_pRare != nullptr) {
    state.m_pRare->m_Text.clear();
  }
}

void DestroyState(CEvalState& state) {
  state.~CEvalState();
}

bool FailWithCode(Tcl_Interp* interp, int code, CTclResultObj& result, CTclResultObj* external) {
  std::string message = ExternalFromObj(Tcl_GetObjResult(interp));
  if (message.empty() && code != TCL_ERROR) {
    message = "command returned code " + std::to_string(code);
  }
  return Fail(result, external, message);
}

bool EvaluateAnyCase(CEvalState& state, Tcl_Obj*& shown, CTclResultObj& result,
                     CTclResultObj* external, bool bGlobal) {
  if (state.m_bPendingError) {
    return Fail(result, external, state.Rare().m_PendingError);
  }
  CHexmorHost* host = CurrentHost();
  if (host == nullptr) {
    return Fail(result, external, "no host is running: the command cannot be evaluated");
  }
  CCachedCommand* command = state.m_pCommand.Get();
  if (command == nullptr || command->m_OwnerSerial != host->GetImpl()->m_Serial) {
    // Made under another host, or while none ran.
    command = RebindWords(state, shown, *host);
  }

  Tcl_Interp* interp = host->GetInterp();
  const int flags = bGlobal ? TCL_EVAL_GLOBAL : 0;
  // The command stays alive while it runs, whatever the command does to this object
  // meanwhile (a new command text, or the object dropped).
  const CCommandRef running(command);

  // While a script runs (this evaluation is made from inside a command), its result, return
  // options and error state are put back afterwards, so the script that called the command
  // finds them as it left them. When none runs (a message sent or a path handled from C++),
  // nobody waits for that state and every evaluation starts afresh: saving it is skipped.
  const bool bInsideScript = Tcl_InterpActive(interp) != 0;
  Tcl_InterpState saved = bInsideScript ? Tcl_SaveInterpState(interp, TCL_OK) : nullptr;
  int code = TCL_OK;
  const int argumentCount = static_cast<int>(state.m_Arguments.Size());
  if (argumentCount > 0) {
    code = RunWithArguments(interp, *command, argumentCount, state.m_Arguments.Data(), flags);
  } else if (command->HasSubstitutions()) {
    code = RunSubstituted(interp, *command, 0, nullptr, flags);
  } else if (!command->m_Words.IsEmpty()) {
    // The command words alone, straight from the cache's array.
    code = Tcl_EvalObjv(interp, static_cast<int>(command->m_Words.Size()), command->m_Words.Data(),
                        flags);
  } else {
    Tcl_ResetResult(interp);
  }

  const bool ok = code == TCL_OK;
  if (ok) {
    Succeed(interp, result, external);
  } else {
    FailWithCode(interp, code, result, external);
  }
  if (bInsideScript) {
    Tcl_RestoreInterpState(interp, saved);
  }
  return ok;
}

}  // namespace NHexmorHost
