// The script evaluator on the Tcl C API.
//
// A command text is parsed once per host into a CCachedCommand and reused by every evaluation
// object made from the same text, so the command-name object keeps Tcl's command lookup and a
// script keeps its bytecode from one evaluation to the next. Argument words are Tcl objects
// from the start and are never parsed or substituted.

#include "TclEval.h"

#include <tcl.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "HexmorHost.h"
#include "HostImpl.h"

using NHexmorHost::CCachedCommand;

// ---- Text conversion
// -----------------------------------------------------------------------------

namespace NHexmorHost {
namespace {

// True when `length` bytes are 7-bit ASCII without NUL: the same text in every encoding Tcl
// uses and in its internal form, so no conversion is needed. Eight bytes are tested per step:
// a byte at or above 0x80 has its high bit set, and a zero byte sets the high bit of its place
// in (word - 0x01...01) & ~word; the marks of all steps are gathered and tested once.
inline bool IsPlainAscii(const char* text, std::size_t length) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  if (length < sizeof(std::uint64_t)) {
    for (std::size_t i = 0; i < length; ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte == 0 || byte >= 0x80) {
        return false;
      }
    }
    return true;
  }
  auto marks = [](const char* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word | ((word - kOnes) & ~word);
  };
  // The last eight bytes are taken whole, overlapping the step before when the length is not
  // a multiple of eight.
  const char* last = text + length - sizeof(std::uint64_t);
  std::uint64_t found = marks(last);
  for (const char* bytes = text; bytes < last; bytes += sizeof(std::uint64_t)) {
    found |= marks(bytes);
  }
  return (found & kHighBits) == 0;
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
  if (IsPlainAscii(utf, length)) {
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
  for (Tcl_Obj* object : {m_pWords, m_pScript, m_pListScript, m_pSpareWords}) {
    if (object != nullptr) {
      Tcl_DecrRefCount(object);
    }
  }
  delete this;
}

CCachedCommand* ParseCommandText(std::string_view text) {
  auto* entry = new CCachedCommand;
  entry->m_Text = std::string(text);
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
  }
  Tcl_IncrRefCount(entry->m_pWords);
  Tcl_ListObjLength(nullptr, entry->m_pWords, &entry->m_WordCount);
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
  Tcl_WideInt value = 0;
  if (m_pValue == nullptr || Tcl_GetWideIntFromObj(nullptr, m_pValue, &value) != TCL_OK) {
    return 0;
  }
  if (value < std::numeric_limits<long>::min() || value > std::numeric_limits<long>::max()) {
    return 0;
  }
  return static_cast<long>(value);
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
// The object's own value (m_pValue) is the list of words it evaluates: for plain command words
// the words themselves followed by the arguments; for a text with substitutions the text as
// one element followed by the arguments. Without arguments it is the cache's own list, shared.
// The first AddArgument takes a private list of the command words (the cache's spare when it
// has one), and the object hands that list back to the cache, emptied of its arguments, when
// it is done with it. The words are evaluated straight from the list's element array.
//
// The state and its helpers have internal linkage, so the calls between them are direct and
// can be inlined, not made through the library's symbol table.

namespace {

struct CEvalState {
  CCachedCommand* m_pCommand = nullptr;  // null when made while no host was running
  std::string m_Text;                    // kept only while m_pCommand is null
  bool m_bEvaluated = false;
  bool m_bPendingError = false;
  std::string m_PendingError;  // set when an operand of operator+= failed

  // Evaluation objects are made and dropped for every message; their parts are kept on a
  // short free list instead of going back to the heap each time (one thread only).
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size);
};

constexpr int kSpareStates = 32;
void* s_SpareStates[kSpareStates];
int s_SpareStateCount = 0;

void* CEvalState::operator new(std::size_t size) {
  if (size == sizeof(CEvalState) && s_SpareStateCount > 0) {
    return s_SpareStates[--s_SpareStateCount];
  }
  return ::operator new(size);
}

void CEvalState::operator delete(void* block, std::size_t size) {
  if (size == sizeof(CEvalState) && s_SpareStateCount < kSpareStates) {
    s_SpareStates[s_SpareStateCount++] = block;
    return;
  }
  ::operator delete(block);
}

// A words list with more elements than this is not kept as a command's spare, so that one
// evaluation with many arguments does not leave a large array behind in the cache.
constexpr int kMaxSpareWords = 16;

// Makes `words`, the unshared list an evaluation object of `command` is done with, the
// command's spare, emptied of its arguments; false, and nothing done, when the command has a
// spare already or the list is not one to keep. Only a list that still begins with the
// command's own word objects is kept, so whatever was done to an object's value never reaches
// the next evaluation of the command.
bool KeepAsSpare(CCachedCommand& command, Tcl_Obj* words) {
  if (command.m_pSpareWords != nullptr || Tcl_IsShared(words)) {
    return false;
  }
  int count = 0;
  Tcl_Obj** elements = nullptr;
  if (Tcl_ListObjGetElements(nullptr, words, &count, &elements) != TCL_OK ||
      count < command.m_WordCount || count > kMaxSpareWords) {
    return false;
  }
  int wordCount = 0;
  Tcl_Obj** commandWords = nullptr;
  Tcl_ListObjGetElements(nullptr, command.m_pWords, &wordCount, &commandWords);
  if (wordCount != command.m_WordCount) {
    return false;
  }
  for (int i = 0; i < wordCount; ++i) {
    if (elements[i] != commandWords[i]) {
      return false;
    }
  }
  if (count > wordCount) {
    Tcl_ListObjReplace(nullptr, words, wordCount, count - wordCount, 0, nullptr);
  }
  command.m_pSpareWords = words;  // the reference passes to the command
  return true;
}

// Takes the words of `command` (null: none) into `value`, which is null, with no arguments.
void BindWords(CEvalState& state, Tcl_Obj*& value, const char* command) {
  const char* text = command != nullptr ? command : "";
  Tcl_Obj* words = nullptr;
  if (CHexmorHost* host = NHexmorHost::CurrentHost(); host != nullptr) {
    state.m_pCommand = host->GetImpl()->FindCommand(text);
    words = state.m_pCommand->m_pWords;
  } else {
    // Parsed when a host exists; until then the words are kept as the text. Tcl must be
    // started for the argument objects all the same.
    NHexmorHost::StartTcl(nullptr);
    state.m_Text = text;
    words = Tcl_NewListObj(0, nullptr);
  }
  Tcl_IncrRefCount(words);
  value = words;
}

// Lets go of the words in `value` and of the command; `value` is left null.
void UnbindWords(CEvalState& state, Tcl_Obj*& value) {
  Tcl_Obj* words = value;
  value = nullptr;
  CCachedCommand* command = state.m_pCommand;
  state.m_pCommand = nullptr;
  if (words != nullptr &&
      (command == nullptr || words == command->m_pWords || !KeepAsSpare(*command, words))) {
    Tcl_DecrRefCount(words);
  }
  if (command != nullptr) {
    command->Release();
  } else {
    state.m_Text.clear();
  }
}

// The words list in `value`, made private to the object so that it can be appended to.
Tcl_Obj* PrivateWords(CEvalState& state, Tcl_Obj*& value) {
  Tcl_Obj* words = value;
  if (!Tcl_IsShared(words)) {
    return words;
  }
  Tcl_Obj* own = nullptr;
  if (state.m_pCommand != nullptr && words == state.m_pCommand->m_pWords) {
    own = state.m_pCommand->m_pSpareWords;
    state.m_pCommand->m_pSpareWords = nullptr;  // its reference passes to the object
    if (own == nullptr) {
      int count = 0;
      Tcl_Obj** elements = nullptr;
      Tcl_ListObjGetElements(nullptr, words, &count, &elements);
      own = Tcl_NewListObj(count, elements);
      Tcl_IncrRefCount(own);
    }
  } else {
    // Someone else holds the object's list as well: copy it.
    own = Tcl_DuplicateObj(words);
    Tcl_IncrRefCount(own);
  }
  Tcl_DecrRefCount(words);
  value = own;
  return own;
}

// Takes `host`'s parse of the command text, keeping the arguments added so far in `value`
// behind the new command words; returns the new command.
CCachedCommand* RebindWords(CEvalState& state, Tcl_Obj*& value, CHexmorHost& host) {
  CCachedCommand* command = state.m_pCommand;
  const int oldWordCount = command != nullptr ? command->m_WordCount : 0;
  CCachedCommand* rebound = host.GetImpl()->FindCommand(command != nullptr ? command->m_Text.c_str()
                                                                           : state.m_Text.c_str());
  int count = 0;
  Tcl_Obj** elements = nullptr;
  Tcl_ListObjGetElements(nullptr, value, &count, &elements);
  Tcl_Obj* words = Tcl_DuplicateObj(rebound->m_pWords);
  for (int i = oldWordCount; i < count; ++i) {
    Tcl_ListObjAppendElement(nullptr, words, elements[i]);
  }
  Tcl_IncrRefCount(words);
  Tcl_DecrRefCount(value);
  value = words;
  if (command != nullptr) {
    command->Release();
  }
  state.m_pCommand = rebound;
  state.m_Text.clear();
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
// the text substituted into its words and then those words with the arguments (words[1..]).
int RunSubstituted(Tcl_Interp* interp, CCachedCommand& command, int count, Tcl_Obj* const* words,
                   int flags) {
  if (count <= 1) {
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
  all.insert(all.end(), words + 1, words + count);
  if (all.empty()) {
    Tcl_ResetResult(interp);
  } else {
    code = Tcl_EvalObjv(interp, static_cast<int>(all.size()), all.data(), flags);
  }
  Tcl_DecrRefCount(substituted);
  return code;
}

}  // namespace

struct CTclEvalObj::CImpl : CEvalState {};

CTclEvalObj::CTclEvalObj(const char* command, CTclResultObj* result)
    : m_pImpl(new CImpl), m_pExternalResult(result) {
  BindWords(*m_pImpl, m_pValue, command);
}

CTclEvalObj::~CTclEvalObj() {
  UnbindWords(*m_pImpl, m_pValue);
  delete m_pImpl;
}

CTclEvalObj& CTclEvalObj::operator=(const char* command) {
  UnbindWords(*m_pImpl, m_pValue);
  m_pImpl->m_bEvaluated = false;
  m_pImpl->m_bPendingError = false;
  m_pImpl->m_PendingError.clear();
  BindWords(*m_pImpl, m_pValue, command);
  return *this;
}

void CTclEvalObj::AddArgument(long value) {
  Tcl_ListObjAppendElement(nullptr, PrivateWords(*m_pImpl, m_pValue), Tcl_NewWideIntObj(value));
}

void CTclEvalObj::AddArgument(double value) {
  Tcl_ListObjAppendElement(nullptr, PrivateWords(*m_pImpl, m_pValue), Tcl_NewDoubleObj(value));
}

void CTclEvalObj::AddArgument(const char* word) {
  const char* text = word != nullptr ? word : "";
  Tcl_ListObjAppendElement(nullptr, PrivateWords(*m_pImpl, m_pValue),
                           NHexmorHost::NewObj(text, std::strlen(text)));
}

void CTclEvalObj::AddArgument(const std::string& word) {
  Tcl_ListObjAppendElement(nullptr, PrivateWords(*m_pImpl, m_pValue),
                           NHexmorHost::NewObj(word.data(), word.size()));
}

CTclDataObj& CTclEvalObj::operator+=(CTclEvalObj& other) {
  if (!other.m_pImpl->m_bEvaluated) {
    other.Evaluate(true);
  }
  CTclResultObj* outcome = other.GetResult();
  if (outcome->IsEmpty()) {
    m_pImpl->m_bPendingError = true;
    m_pImpl->m_PendingError = outcome->GetResultMessage();
  } else {
    Tcl_ListObjAppendElement(nullptr, PrivateWords(*m_pImpl, m_pValue), outcome->GetObj());
  }
  return *this;
}

bool CTclEvalObj::Evaluate(bool bGlobal) {
  CEvalState& state = *m_pImpl;
  state.m_bEvaluated = true;
  if (state.m_bPendingError) {
    return Fail(m_Result, m_pExternalResult, state.m_PendingError);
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
  int count = 0;
  Tcl_Obj** words = nullptr;
  Tcl_ListObjGetElements(nullptr, m_pValue, &count, &words);
  // The words stay alive while they run, whatever the command does to this object's value.
  Tcl_Obj* held = m_pValue;
  Tcl_IncrRefCount(held);

  // While a script runs (this evaluation is made from inside a command), its result, return
  // options and error state are put back afterwards, so the script that called the command
  // finds them as it left them. When none runs (a message sent or a path handled from C++),
  // nobody waits for that state and every evaluation starts afresh: saving it is skipped.
  const bool bInsideScript = Tcl_InterpActive(interp) != 0;
  Tcl_InterpState saved = bInsideScript ? Tcl_SaveInterpState(interp, TCL_OK) : nullptr;
  int code = TCL_OK;
  if (command->HasSubstitutions()) {
    code = RunSubstituted(interp, *command, count, words, flags);
  } else if (count > 0) {
    code = Tcl_EvalObjv(interp, count, words, flags);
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
  Tcl_DecrRefCount(held);
  return ok;
}
