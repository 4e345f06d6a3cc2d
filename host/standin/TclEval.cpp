// The script evaluator on the Tcl C API.
//
// A command text is parsed once per host into a CCachedCommand and reused by every evaluation
// object made from the same text, so the command-name object keeps Tcl's command lookup and a
// script keeps its bytecode from one evaluation to the next. Argument words are Tcl objects
// from the start and are never parsed or substituted.

#include "TclEval.h"

#include <tcl.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "HexmorHost.h"
#include "HostImpl.h"

using NHexmorHost::CCachedCommand;

// ---- Text conversion
// -----------------------------------------------------------------------------

namespace NHexmorHost {
namespace {

// True when `length` bytes are 7-bit ASCII without NUL: the same text in every encoding Tcl
// uses and in its internal form, so no conversion is needed. Written as two reductions over
// the bytes (their least and their union), which the compiler turns into vector code.
inline bool IsPlainAscii(const char* text, std::size_t length) {
  unsigned char least = 0xFF;
  unsigned char all = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    least = std::min(least, byte);
    all |= byte;
  }
  return least != 0 && all < 0x80;
}

// True when `length` bytes of Tcl's internal form are 7-bit ASCII. That form never holds a
// zero byte (it writes NUL as two bytes, both above 0x7F), so only the high bits are tested.
inline bool IsPlainAsciiUtf(const char* utf, std::size_t length) {
  unsigned char all = 0;
  for (std::size_t i = 0; i < length; ++i) {
    all |= static_cast<unsigned char>(utf[i]);
  }
  return all < 0x80;
}

// The bodies of NewObjFromExternal and ExternalFromUtf, inlined into the evaluator's own
// callers.
inline Tcl_Obj* NewObj(const char* text, std::size_t length) {
  if (length == 0) {
    return Tcl_NewObj();
  }
  if (length > static_cast<std::size_t>(INT_MAX)) {
    length = INT_MAX;
  }
  if (IsPlainAscii(text, length)) {
    return Tcl_NewStringObj(text, static_cast<int>(length));
  }
  Tcl_DString converted;
  Tcl_ExternalToUtfDString(nullptr, text, static_cast<int>(length), &converted);
  Tcl_Obj* object = Tcl_NewStringObj(Tcl_DStringValue(&converted), Tcl_DStringLength(&converted));
  Tcl_DStringFree(&converted);
  return object;
}

inline std::string External(const char* utf, std::size_t length) {
  if (IsPlainAsciiUtf(utf, length)) {
    return std::string(utf, length);
  }
  Tcl_DString converted;
  Tcl_UtfToExternalDString(nullptr, utf, static_cast<int>(length), &converted);
  std::string text(Tcl_DStringValue(&converted),
                   static_cast<std::size_t>(Tcl_DStringLength(&converted)));
  Tcl_DStringFree(&converted);
  return text;
}

inline std::string ExternalOf(Tcl_Obj* object) {
  int length = 0;
  const char* utf = Tcl_GetStringFromObj(object, &length);
  return External(utf, static_cast<std::size_t>(length));
}

}  // namespace

Tcl_Obj* NewObjFromExternal(const char* text, std::size_t length) {
  return NewObj(text, length);
}

std::string ExternalFromUtf(const char* utf, std::size_t length) {
  return External(utf, length);
}

std::string ExternalFromObj(Tcl_Obj* object) {
  return ExternalOf(object);
}

// ---- The command cache -------------------------------------------------------------------------

void CCachedCommand::Destroy() {
  for (int i = 0; i < m_WordCount; ++i) {
    Tcl_DecrRefCount(m_ppWords[i]);
  }
  if (m_ppWords != m_InlineWords) {
    delete[] m_ppWords;
  }
  for (Tcl_Obj* object : {m_pWords, m_pScript, m_pListScript}) {
    if (object != nullptr) {
      Tcl_DecrRefCount(object);
    }
  }
  delete this;
}

CCachedCommand* ParseCommandText(std::string_view text) {
  auto* entry = new CCachedCommand;
  entry->m_Text = std::string(text);
  if (text.size() < sizeof entry->m_ShortText) {
    text.copy(entry->m_ShortText, text.size());
  }
  // A text that Tcl would substitute or split differently from plain blanks is a script.
  const bool bScript = text.find_first_of("[]$\\{}\";#\n\r") != std::string_view::npos;
  if (bScript) {
    entry->m_pScript = NewObjFromExternal(text);
    Tcl_IncrRefCount(entry->m_pScript);
    entry->m_pWords = Tcl_NewListObj(1, &entry->m_pScript);
  } else {
    entry->m_pWords = Tcl_NewListObj(0, nullptr);
    std::size_t position = 0;
    while (position < text.size()) {
      const std::size_t start = text.find_first_not_of(" \t\v\f", position);
      if (start == std::string_view::npos) {
        break;
      }
      std::size_t end = text.find_first_of(" \t\v\f", start);
      if (end == std::string_view::npos) {
        end = text.size();
      }
      Tcl_ListObjAppendElement(nullptr, entry->m_pWords,
                               NewObjFromExternal(text.substr(start, end - start)));
      position = end;
    }
    int count = 0;
    Tcl_Obj** elements = nullptr;
    Tcl_ListObjGetElements(nullptr, entry->m_pWords, &count, &elements);
    entry->m_ppWords = count <= CCachedCommand::kInlineWords
                           ? entry->m_InlineWords
                           : new Tcl_Obj*[static_cast<std::size_t>(count)];
    for (int i = 0; i < count; ++i) {
      entry->m_ppWords[i] = elements[i];
      Tcl_IncrRefCount(elements[i]);
    }
    entry->m_WordCount = count;
  }
  Tcl_IncrRefCount(entry->m_pWords);
  return entry;
}

}  // namespace NHexmorHost

CCachedCommand* CHexmorHost::CImpl::FindCommandInCache(const char* text, CRecent& recent) {
  CCachedCommand* entry = nullptr;
  auto found = m_Commands.find(std::string_view(text));
  if (found != m_Commands.end()) {
    entry = found->second;
  } else {
    entry = NHexmorHost::ParseCommandText(text);
    entry->m_OwnerSerial = m_Serial;
    if (m_Commands.size() >= kMaxCachedCommands) {
      return entry;  // not cached: the caller holds the only reference
    }
    m_Commands.emplace(entry->m_Text, entry);
  }
  // Entries stay in m_Commands until the host goes, so a slot never outlives its entry.
  recent.m_pKey = text;
  recent.m_pEntry = entry;
  entry->AddRef();
  return entry;
}

void CHexmorHost::CImpl::ReleaseCommands() {
  for (CRecent& recent : m_Recent) {
    recent = CRecent();
  }
  for (auto& [text, entry] : m_Commands) {
    entry->Release();
  }
  m_Commands.clear();
}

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
  return NHexmorHost::ExternalOf(m_pValue);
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
  SetObj(NHexmorHost::NewObj(value, std::strlen(value)));
  m_Message.clear();
  return *this;
}

CTclResultObj& CTclResultObj::operator=(const std::string& text) {
  SetObj(NHexmorHost::NewObj(text.data(), text.size()));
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

// ---- CTclEvalObj
// ---------------------------------------------------------------------------------
//
// An evaluation object holds its command's cached parse and its own argument words, each a
// Tcl object with a reference of its own, in a short array inside the object (longer lists
// move to the heap). Evaluating lays the command words and the arguments side by side in one
// array on the stack and hands it to Tcl_EvalObjv: no list object is built, grown or trimmed
// per evaluation. The object's own value (m_pValue) is the cache's list of the command words,
// shared.
//
// The state and its helpers have internal linkage, so the calls between them are direct and
// can be inlined, not made through the library's symbol table.

namespace {

// Arguments an evaluation object keeps without a heap block: the commands the plug-ins run
// take one or two.
constexpr int kInlineArguments = 4;
// Words an evaluation passes from the stack; longer commands take a heap array.
constexpr int kStackWords = 16;

// What few evaluation objects need, kept apart so that the common ones do not carry it.
struct CRareState {
  std::string m_Text;          // the command text, while no host has parsed it
  std::string m_PendingError;  // set when an operand of operator+= failed
};

struct CEvalState {
  CCachedCommand* m_pCommand = nullptr;  // null when made while no host was running
  std::unique_ptr<CRareState> m_pRare;
  bool m_bEvaluated = false;
  bool m_bPendingError = false;
  int m_ArgumentCount = 0;
  int m_ArgumentCapacity = kInlineArguments;
  Tcl_Obj** m_pArguments = m_InlineArguments;
  Tcl_Obj* m_InlineArguments[kInlineArguments];

  CEvalState() = default;
  CRareState& Rare() {
    if (m_pRare == nullptr) {
      m_pRare = std::make_unique<CRareState>();
    }
    return *m_pRare;
  }
  CEvalState(const CEvalState&) = delete;
  CEvalState& operator=(const CEvalState&) = delete;
  ~CEvalState() {
    DropArguments();
    if (m_pArguments != m_InlineArguments) {
      delete[] m_pArguments;
    }
  }

  // Appends `word` (a new object or one held elsewhere) as the next argument.
  void AddArgument(Tcl_Obj* word) {
    if (m_ArgumentCount == m_ArgumentCapacity) {
      Grow();
    }
    Tcl_IncrRefCount(word);
    m_pArguments[m_ArgumentCount++] = word;
  }
  void Grow() {
    const int capacity = m_ArgumentCapacity * 2;
    auto* arguments = new Tcl_Obj*[static_cast<std::size_t>(capacity)];
    std::copy(m_pArguments, m_pArguments + m_ArgumentCount, arguments);
    if (m_pArguments != m_InlineArguments) {
      delete[] m_pArguments;
    }
    m_pArguments = arguments;
    m_ArgumentCapacity = capacity;
  }
  void DropArguments() {
    // Cleared before the references go: freeing an object runs no script, but the count must
    // never show a word already let go.
    const int count = m_ArgumentCount;
    m_ArgumentCount = 0;
    for (int i = 0; i < count; ++i) {
      Tcl_DecrRefCount(m_pArguments[i]);
    }
  }
};

// Takes the command `text` (null: none) into `state`, and its shown words into `value`, which
// is null.
void BindWords(CEvalState& state, Tcl_Obj*& value, const char* command) {
  const char* text = command != nullptr ? command : "";
  if (CHexmorHost* host = NHexmorHost::CurrentHost(); host != nullptr) {
    state.m_pCommand = host->GetImpl()->FindCommand(text);
    value = state.m_pCommand->m_pWords;
    Tcl_IncrRefCount(value);
  } else {
    // Parsed when a host exists; until then the words are kept as the text. Tcl must be
    // started for the argument objects all the same.
    NHexmorHost::StartTcl(nullptr);
    state.Rare().m_Text = text;
  }
}

// Lets go of the command, its shown words in `value` and the arguments; `value` is left null.
void UnbindWords(CEvalState& state, Tcl_Obj*& value) {
  if (value != nullptr) {
    Tcl_DecrRefCount(value);
    value = nullptr;
  }
  state.DropArguments();
  if (CCachedCommand* command = state.m_pCommand; command != nullptr) {
    state.m_pCommand = nullptr;
    command->Release();
  } else if (state.m_pRare != nullptr) {
    state.m_pRare->m_Text.clear();
  }
}

// Takes `host`'s parse of the command text; returns the new command. The arguments stay.
CCachedCommand* RebindWords(CEvalState& state, Tcl_Obj*& value, CHexmorHost& host) {
  CCachedCommand* command = state.m_pCommand;
  const char* text = command != nullptr         ? command->m_Text.c_str()
                     : state.m_pRare != nullptr ? state.m_pRare->m_Text.c_str()
                                                : "";
  CCachedCommand* rebound = host.GetImpl()->FindCommand(text);
  Tcl_IncrRefCount(rebound->m_pWords);
  if (value != nullptr) {
    Tcl_DecrRefCount(value);
  }
  value = rebound->m_pWords;
  if (command != nullptr) {
    command->Release();
  }
  state.m_pCommand = rebound;
  if (state.m_pRare != nullptr) {
    state.m_pRare->m_Text.clear();
  }
  return rebound;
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
    return Tcl_EvalObjEx(interp, command.m_pScript, flags);
  }
  if (command.m_pListScript == nullptr) {
    command.m_pListScript = Tcl_NewStringObj("list ", -1);
    Tcl_AppendObjToObj(command.m_pListScript, command.m_pScript);
    Tcl_IncrRefCount(command.m_pListScript);
  }
  int code = Tcl_EvalObjEx(interp, command.m_pListScript, flags);
  if (code != TCL_OK) {
    return code;
  }
  Tcl_Obj* substituted = Tcl_GetObjResult(interp);
  Tcl_IncrRefCount(substituted);
  int substitutedCount = 0;
  Tcl_Obj** substitutedWords = nullptr;
  Tcl_ListObjGetElements(nullptr, substituted, &substitutedCount, &substitutedWords);
  std::vector<Tcl_Obj*> all(substitutedWords, substitutedWords + substitutedCount);
  all.insert(all.end(), arguments, arguments + argumentCount);
  if (all.empty()) {
    Tcl_ResetResult(interp);
  } else {
    code = Tcl_EvalObjv(interp, static_cast<int>(all.size()), all.data(), flags);
  }
  Tcl_DecrRefCount(substituted);
  return code;
}

// Runs `command` with `argumentCount` argument words after its own. The command words and the
// arguments are laid out side by side in one array (on the stack unless the command is long),
// and the run holds references of its own to the arguments, so they stay alive whatever the
// command does to the evaluation object that keeps them.
int RunWithArguments(Tcl_Interp* interp, CCachedCommand& command, int argumentCount,
                     Tcl_Obj* const* kept, int flags) {
  const int wordCount = command.m_WordCount;
  const int count = wordCount + argumentCount;
  Tcl_Obj* stackWords[kStackWords];
  std::vector<Tcl_Obj*> heapWords;
  Tcl_Obj** words = stackWords;
  if (count > kStackWords) {
    heapWords.resize(static_cast<std::size_t>(count));
    words = heapWords.data();
  }
  std::copy(command.m_ppWords, command.m_ppWords + wordCount, words);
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

struct CTclEvalObj::CImpl : CEvalState {};

CTclEvalObj::CTclEvalObj(const char* command, CTclResultObj* result)
    : m_pImpl(new (m_ImplStorage) CImpl), m_pExternalResult(result) {
  // The state lives inside the evaluation object: making one, for every message, allocates
  // nothing.
  static_assert(sizeof(CImpl) <= kImplSize && alignof(CImpl) <= alignof(std::max_align_t));
  BindWords(*m_pImpl, m_pValue, command);
}

CTclEvalObj::~CTclEvalObj() {
  UnbindWords(*m_pImpl, m_pValue);
  m_pImpl->~CImpl();
}

CTclEvalObj& CTclEvalObj::operator=(const char* command) {
  UnbindWords(*m_pImpl, m_pValue);
  m_pImpl->m_bEvaluated = false;
  m_pImpl->m_bPendingError = false;
  if (m_pImpl->m_pRare != nullptr) {
    m_pImpl->m_pRare->m_PendingError.clear();
  }
  BindWords(*m_pImpl, m_pValue, command);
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
  Tcl_Obj* word = NHexmorHost::NewObj(text, length);
  if (!NHexmorHost::IsPlainAscii(text, length) &&
      NHexmorHost::ExternalOf(word) != std::string_view(text, length)) {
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
    m_pImpl->Rare().m_PendingError = outcome->GetResultMessage();
  } else {
    m_pImpl->AddArgument(outcome->GetObj());
  }
  return *this;
}

bool CTclEvalObj::Evaluate(bool bGlobal) {
  CEvalState& state = *m_pImpl;
  state.m_bEvaluated = true;
  if (state.m_bPendingError) {
    return Fail(m_Result, m_pExternalResult, state.Rare().m_PendingError);
  }
  CHexmorHost* host = NHexmorHost::CurrentHost();
  if (host == nullptr) {
    return Fail(m_Result, m_pExternalResult, "no host is running: the command cannot be evaluated");
  }
  CCachedCommand* command = state.m_pCommand;
  if (command == nullptr || command->m_OwnerSerial != host->GetImpl()->m_Serial) {
    // Made under another host, or while none ran.
    command = RebindWords(state, m_pValue, *host);
  }

  Tcl_Interp* interp = host->GetInterp();
  const int flags = bGlobal ? TCL_EVAL_GLOBAL : 0;
  // The command stays alive while it runs, whatever the command does to this object
  // meanwhile (a new command text, or the object dropped).
  command->AddRef();

  // While a script runs (this evaluation is made from inside a command), its result, return
  // options and error state are put back afterwards, so the script that called the command
  // finds them as it left them. When none runs (a message sent or a path handled from C++),
  // nobody waits for that state and every evaluation starts afresh: saving it is skipped.
  const bool bInsideScript = Tcl_InterpActive(interp) != 0;
  Tcl_InterpState saved = bInsideScript ? Tcl_SaveInterpState(interp, TCL_OK) : nullptr;
  int code = TCL_OK;
  if (state.m_ArgumentCount > 0) {
    code = RunWithArguments(interp, *command, state.m_ArgumentCount, state.m_pArguments, flags);
  } else if (command->HasSubstitutions()) {
    code = RunSubstituted(interp, *command, 0, nullptr, flags);
  } else if (command->m_WordCount > 0) {
    // The command words alone, straight from the cache's array.
    code = Tcl_EvalObjv(interp, command->m_WordCount, command->m_ppWords, flags);
  } else {
    Tcl_ResetResult(interp);
  }

  const bool ok = code == TCL_OK;
  if (ok) {
    Tcl_Obj* value = Tcl_GetObjResult(interp);
    m_Result.SetSuccess(value);
    if (m_pExternalResult != nullptr) {
      m_pExternalResult->SetSuccess(value);
    }
  } else {
    std::string message = NHexmorHost::ExternalOf(Tcl_GetObjResult(interp));
    if (message.empty() && code != TCL_ERROR) {
      message = "command returned code " + std::to_string(code);
    }
    Fail(m_Result, m_pExternalResult, message);
  }
  if (bInsideScript) {
    Tcl_RestoreInterpState(interp, saved);
  }
  command->Release();
  return ok;
}
