// The state an evaluation object keeps (inside the object, see TclEval.h), shared by
// TclEval.cpp, which holds the object's members and its evaluation (the common road of a
// command asked for every message, and the full road of every other case), and
// EvalRareRoads.cpp, which holds the roads few evaluations take. Nothing outside host/standin
// includes this header.
#pragma once

#include <tcl.h>

#include <cstddef>
#include <memory>
#include <string>

#include "CommandCache.h"
#include "TclEval.h"
#include "TclObjRef.h"

class CHexmorHost;

namespace NHexmorHost {

// Arguments an evaluation object keeps without a heap block: the commands the plug-ins run
// take one or two.
constexpr std::size_t kInlineArguments = 4;

// What few evaluation objects need, kept apart so that the common ones do not carry it.
struct CRareState {
  std::string m_Text;          // the command text, while no host has parsed it
  std::string m_PendingError;  // set when an operand of operator+= failed
};

struct CEvalState {
  CCommandRef m_pCommand;  // null when made while no host was running
  std::unique_ptr<CRareState> m_pRare;
  bool m_bEvaluated = false;
  bool m_bPendingError = false;
  // True while the object is bound to a command of plain words (at least one) and nothing was
  // added to it: no argument and no operand of operator+=, so no error pending either. Such an
  // object can take the common road when its command's host is the current one.
  bool m_bPlainWords = false;
  // Set once an argument was added or the rare state made, never cleared: until then the
  // command is all the state holds.
  bool m_bHoldsMore = false;
  CObjVector<kInlineArguments> m_Arguments;

  CEvalState() = default;
  // Bound to `command` (not null), which the state holds from now on.
  explicit CEvalState(CCachedCommand* command)
      : m_pCommand(command), m_bPlainWords(!command->m_Words.IsEmpty()) {}
  CEvalState(const CEvalState&) = delete;
  CEvalState& operator=(const CEvalState&) = delete;

  CRareState& Rare() {
    if (m_pRare == nullptr) {
      m_pRare = std::make_unique<CRareState>();
      m_bHoldsMore = true;
    }
    return *m_pRare;
  }
  // Appends `word` (a new object or one held elsewhere) as the next argument.
  void AddArgument(Tcl_Obj* word) {
    m_bPlainWords = false;
    m_bHoldsMore = true;
    m_Arguments.PushBack(word);
  }
  // Lets go of the arguments. Freeing an object runs no script, but the count must never show
  // a word already let go: the vector lets each go after it has left.
  void DropArguments() { m_Arguments.Clear(); }
};

// The entry for `text` in the cache of `host`.
CCommandRef FindCommand(CHexmorHost& host, const char* text);

// Takes the command `command` (null: none) into `state`, and its shown words into `value`,
// which is null, by the full look-up: kept as text while no host runs (parsed when one does).
void BindWords(CEvalState& state, Tcl_Obj*& value, const char* command);

// Lets go of the command, its shown words in `value` and the arguments; `value` is left null.
void UnbindWords(CEvalState& state, Tcl_Obj*& value);

// Records a successful evaluation: the interpreter's result, held by `result` and `external`.
inline void Succeed(Tcl_Interp* interp, CTclResultObj& result, CTclResultObj* external) {
  Tcl_Obj* value = Tcl_GetObjResult(interp);
  result.SetSuccess(value);
  if (external != nullptr) {
    external->SetSuccess(value);
  }
}

// The rare roads (EvalRareRoads.cpp).
// Keeps the command `text` in `state` while no host runs: parsed when a host exists.
void KeepUnparsed(CEvalState& state, const char* text);
// Records a failed evaluation with `message`; returns false.
bool Fail(CTclResultObj& result, CTclResultObj* external, const std::string& message);
// Runs a command text with substitutions: the text alone as a script, or, with arguments,
// the text substituted into its words and then those words with the arguments.
int RunSubstituted(Tcl_Interp* interp, CCachedCommand& command, int argumentCount,
                   Tcl_Obj* const* arguments, int flags);
// Records a failed evaluation that ended with `code`, worded from the interpreter's result;
// returns false.
bool FailWithCode(Tcl_Interp* interp, int code, CTclResultObj& result, CTclResultObj* external);

// Ends `state` with its destructor: the arguments, their heap block, the rare state and the
// command let go.
void DestroyState(CEvalState& state);

// Evaluate for every case (see above).
bool EvaluateAnyCase(CEvalState& state, Tcl_Obj*& shown, CTclResultObj& result,
                     CTclResultObj* external, bool bGlobal);

}  // namespace NHexmorHost

struct CTclEvalObj::CImpl : NHexmorHost::CEvalState {
  using CEvalState::CEvalState;
};
