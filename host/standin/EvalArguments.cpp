// The evaluation object's argument words: numbers, and text, which must come back unchanged
// through the system encoding (see TclEval.h).

#include <tcl.h>

#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "EvalState.h"
#include "TclEval.h"
#include "TextConversion.h"

using NHexmorHost::CEvalState;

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
