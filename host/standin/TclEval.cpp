// The script evaluator on the Tcl C API: the value and result classes, the evaluation
// object's members, and the common road of a command asked for every message.
//
// A command text is parsed once per host into a CCachedCommand (CommandCache.h) and reused by
// every evaluation object made from the same text, so the command-name object keeps Tcl's
// command lookup and a script keeps its bytecode from one evaluation to the next. Argument
// words are Tcl objects from the start and are never parsed or substituted. Every case but
// the common one takes the full road. The roads few commands take (a text with substitutions,
// a failure, no host) are in EvalRareRoads.cpp.

#include "TclEval.h"

#include <tcl.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "CommandCache.h"
#include "EvalState.h"
#include "HexmorHost.h"
#include "HostImpl.h"
#include "TextConversion.h"

using NHexmorHost::CCachedCommand;
using NHexmorHost::CEvalState;

// ---- CTclDataObj
// ---------------------------------------------------------------------------------

CTclDataObj::CTclDataObj() : m_pValue(nullptr) {}

CTclDataObj::CTclDataObj(Tcl_Obj* value) : m_pValue(value) {
  if (m_pValue != nullptr) {
    Tcl_IncrRefCount(m_pValue);
  }
}

CTclDataObj::CTclDataObj(const CTclDataObj& other) : CTclDataObj(other.m_pValue) {}

CTclDataObj& CTclDataObj::operator=(const CTclDataObj& other) {
  SetObj(other.m_pValue);
  return *this;
}

CTclDataObj::~CTclDataObj() {
  if (m_pValue != nullptr) {
    Tcl_DecrRefCount(m_pValue);
  }
}

void CTclDataObj::SetObj(Tcl_Obj* value) {
  // Take the new reference first: `value` may be held only through the old one.
  if (value != nullptr) {
    Tcl_IncrRefCount(value);
  }
  if (m_pValue != nullptr) {
    Tcl_DecrRefCount(m_pValue);
  }
  m_pValue = value;
}

std::string CTclDataObj::GetStringValue() const {
  if (m_pValue == nullptr) {
    return std::string();
  }
  return NHexmorHost::ExternalFromObj(m_pValue);
}

bool CTclDataObj::GetBoolValue() const {
  int value = 0;
  if (m_pValue == nullptr || Tcl_GetBooleanFromObj(nullptr, m_pValue, &value) != TCL_OK) {
    return false;
  }
  return value != 0;
}

long CTclDataObj::GetLongValue() const {
  long value = 0;
  return GetLongValue(value) ? value : 0;
}

bool CTclDataObj::GetLongValue(long& value) const {
  Tcl_WideInt wide = 0;
  if (m_pValue == nullptr || Tcl_GetWideIntFromObj(nullptr, m_pValue, &wide) != TCL_OK) {
    return false;
  }
  if (wide < std::numeric_limits<long>::min() || wide > std::numeric_limits<long>::max()) {
    return false;
  }
  value = static_cast<long>(wide);
  return true;
}

int CTclDataObj::GetNumElements() const {
  int count = 0;
  if (m_pValue == nullptr || Tcl_ListObjLength(nullptr, m_pValue, &count) != TCL_OK) {
    return 0;
  }
  return count;
}

CTclDataObj CTclDataObj::GetElement(unsigned index) const {
  Tcl_Obj* element = nullptr;
  if (m_pValue == nullptr || index > static_cast<unsigned>(INT_MAX) ||
      Tcl_ListObjIndex(nullptr, m_pValue, static_cast<int>(index), &element) != TCL_OK) {
    return CTclDataObj();
  }
  return CTclDataObj(element);
}

// ---- CTclResultObj
// -------------------------------------------------------------------------------

CTclResultObj::CTclResultObj() = default;

CTclResultObj& CTclResultObj::operator=(const char* text) {
  const char* value = text != nullptr ? text : "";
  SetObj(NHexmorHost::NewObjFromExternal(value, std::strlen(value)));
  m_Message.clear();
  return *this;
}

CTclResultObj& CTclResultObj::operator=(const std::string& text) {
  SetObj(NHexmorHost::NewObjFromExternal(text.data(), text.size()));
  m_Message.clear();
  return *this;
}

void CTclResultObj::SetSuccess(Tcl_Obj* value) {
  SetObj(value);
  m_Message.clear();
}

void CTclResultObj::SetFailure(const std::string& message) {
  SetObj(nullptr);
  m_Message = message;
}

// ---- The full road
// ----------------------------------------------------------------------------------
//
// Binding a command text by the cache's full look-up (or keeping it while no host runs),
// taking a new host's parse, and evaluating in every case the common road below does not take:
// no host, arguments, a command text with substitutions, an empty command, an error pending,
// and an evaluation from inside a running script. Argument words are laid out with the cached
// command words in one array (on the stack unless the command is long) and handed to
// Tcl_EvalObjv: no list object is built, grown or trimmed per evaluation. These functions are
// in the same file as the members that call them, so the calls are direct and may be inlined.

namespace NHexmorHost {

namespace {

// Words an evaluation passes from the stack; longer commands take a heap array.
constexpr int kStackWords = 16;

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

// ---- CTclEvalObj
// ---------------------------------------------------------------------------------
//
// An evaluation object holds its command's cached parse and its own argument words, each a
// Tcl object with a reference of its own, in a CObjVector inside the object (longer lists
// move to the heap). The object's own value (m_pValue) is the cache's list of the command
// words, shared.
//
// The common road, taken for the gate of every message: an object made from a command text
// that the current host's cache found in the recent slot of the text's address (one look-up;
// the text is compared too unless it is a string constant, see CCommandCache::FindRecent), bound
// to plain words and evaluated with nothing added, from outside any script. The object is then
// bound without the full look-up, and evaluated straight from the cache's word array with
// nothing saved or put back; every other case takes the full road (above).

CTclEvalObj::CTclEvalObj(const char* command, CTclResultObj* result) : m_pExternalResult(result) {
  // The state lives inside the evaluation object: making one, for every message, allocates
  // nothing.
  static_assert(sizeof(CImpl) <= kImplSize && alignof(CImpl) <= alignof(std::max_align_t));
  CHexmorHost* host = NHexmorHost::CurrentHost();
  CCachedCommand* entry = host != nullptr && command != nullptr
                              ? host->GetImpl()->m_Commands.FindRecent(command)
                              : nullptr;
  if (entry != nullptr) {
    m_pImpl = new (m_ImplStorage) CImpl(entry);
    m_pValue = entry->m_pWords.Get();
    Tcl_IncrRefCount(m_pValue);
    return;
  }
  m_pImpl = new (m_ImplStorage) CImpl;
  NHexmorHost::BindWords(*m_pImpl, m_pValue, command);
}

CTclEvalObj::~CTclEvalObj() {
  // The state lets go of the arguments and then of the command; the shown words go with the
  // base, like any value's.
  CEvalState& state = *m_pImpl;
  if (state.m_bHoldsMore) {
    NHexmorHost::DestroyState(state);
    return;
  }
  // Nothing but the command was ever held: the arguments are an empty vector in place and the
  // rare state was never made, so their destructors would do nothing, and the state ends here
  // with the command let go, without running them.
  state.m_pCommand.Reset();
}

CTclEvalObj& CTclEvalObj::operator=(const char* command) {
  NHexmorHost::UnbindWords(*m_pImpl, m_pValue);
  m_pImpl->m_bEvaluated = false;
  m_pImpl->m_bPendingError = false;
  if (m_pImpl->m_pRare != nullptr) {
    m_pImpl->m_pRare->m_PendingError.clear();
  }
  NHexmorHost::BindWords(*m_pImpl, m_pValue, command);
  return *this;
}

void CTclEvalObj::AddArgument(long value) {
  m_pImpl->AddArgument(Tcl_NewWideIntObj(value));
}

void CTclEvalObj::AddArgument(double value) {
  m_pImpl->AddArgument(Tcl_NewDoubleObj(value));
}

namespace {

// Appends the word `text` to `state`. A word that the system encoding cannot carry into the
// engine and back unchanged (bytes that are no character of it) would name another file there:
// the evaluation is refused instead, for every command alike.
void AddWord(CEvalState& state, const char* text, std::size_t length) {
  // Plain ASCII, the usual word, is the same text in the engine: it is looked at once.
  if (length <= static_cast<std::size_t>(INT_MAX) && NHexmorHost::IsPlainAscii(text, length)) {
    state.AddArgument(Tcl_NewStringObj(text, static_cast<int>(length)));
    return;
  }
  Tcl_Obj* word = NHexmorHost::NewObjFromExternal(text, length);
  if (NHexmorHost::ExternalFromObj(word) != std::string_view(text, length)) {
    if (!state.m_bPendingError) {
      state.m_bPendingError = true;
      state.Rare().m_PendingError = "the word \"" + std::string(text, length) +
                                    "\" cannot be carried unchanged in the system encoding";
    }
  }
  state.AddArgument(word);
}

}  // namespace

void CTclEvalObj::AddArgument(const char* word) {
  const char* text = word != nullptr ? word : "";
  AddWord(*m_pImpl, text, std::strlen(text));
}

void CTclEvalObj::AddArgument(const std::string& word) {
  AddWord(*m_pImpl, word.data(), word.size());
}

CTclDataObj& CTclEvalObj::operator+=(CTclEvalObj& other) {
  if (!other.m_pImpl->m_bEvaluated) {
    other.Evaluate(true);
  }
  CTclResultObj* outcome = other.GetResult();
  if (outcome->IsEmpty()) {
    m_pImpl->m_bPendingError = true;
    m_pImpl->m_bPlainWords = false;
    m_pImpl->Rare().m_PendingError = outcome->GetResultMessage();
  } else {
    m_pImpl->AddArgument(outcome->GetObj());
  }
  return *this;
}

bool CTclEvalObj::Evaluate(bool bGlobal) {
  CEvalState& state = *m_pImpl;
  state.m_bEvaluated = true;
  CHexmorHost* host = NHexmorHost::CurrentHost();
  if (state.m_bPlainWords && host != nullptr) {
    CCachedCommand* command = state.m_pCommand.Get();
    Tcl_Interp* interp = host->GetInterp();
    // With no script running there is no state to put back: the same steps as the full road
    // takes, with nothing else on the way. The words may be another host's parse (the object
    // was made while that host was current): plain words are the same objects whichever host
    // split them, and Tcl looks a command name up again in an interpreter other than the one
    // it was last found in, so they run as the current host's own would.
    if (Tcl_InterpActive(interp) == 0) {
      // The command stays alive while it runs, whatever the command does to this object.
      const NHexmorHost::CCommandRef running(command);
      const int code = Tcl_EvalObjv(interp, static_cast<int>(command->m_Words.Size()),
                                    command->m_Words.Data(), bGlobal ? TCL_EVAL_GLOBAL : 0);
      if (code != TCL_OK) {
        return NHexmorHost::FailWithCode(interp, code, m_Result, m_pExternalResult);
      }
      NHexmorHost::Succeed(interp, m_Result, m_pExternalResult);
      return true;
    }
  }
  return NHexmorHost::EvaluateAnyCase(state, m_pValue, m_Result, m_pExternalResult, bGlobal);
}
