// The script evaluator on the Tcl C API.
//
// A command text is parsed once per host into a CCachedCommand and reused by every evaluation
// object made from the same text, so the command-name object keeps Tcl's command lookup and a
// script keeps its bytecode from one evaluation to the next. Argument words are Tcl objects
// from the start and are never parsed or substituted.

#include "TclEval.h"

#include <tcl.h>

#include <climits>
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
// uses and in its internal form, so no conversion is needed.
bool IsPlainAscii(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == 0 || byte >= 0x80) {
      return false;
    }
  }
  return true;
}

}  // namespace

Tcl_Obj* NewObjFromExternal(const char* text, std::size_t length) {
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

std::string ExternalFromUtf(const char* utf, std::size_t length) {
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

std::string ExternalFromObj(Tcl_Obj* object) {
  int length = 0;
  const char* utf = Tcl_GetStringFromObj(object, &length);
  return ExternalFromUtf(utf, static_cast<std::size_t>(length));
}

// ---- The command cache -------------------------------------------------------------------------

void CCachedCommand::Release() {
  if (--m_RefCount > 0) {
    return;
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
  return entry;
}

}  // namespace NHexmorHost

CCachedCommand* CHexmorHost::CImpl::FindCommand(const char* text) {
  CRecent& recent = m_Recent[(reinterpret_cast<std::uintptr_t>(text) >> 3) % kRecentSlots];
  if (recent.m_pKey == text && std::strcmp(recent.m_pEntry->m_Text.c_str(), text) == 0) {
    recent.m_pEntry->AddRef();
    return recent.m_pEntry;
  }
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
  SetObj(NHexmorHost::NewObjFromExternal(value, std::strlen(value)));
  m_Message.clear();
  return *this;
}

CTclResultObj& CTclResultObj::operator=(const std::string& text) {
  SetObj(NHexmorHost::NewObjFromExternal(text));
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
// one element followed by the arguments. Without arguments it is the cache's own list, shared;
// the first AddArgument makes a private copy.

struct CTclEvalObj::CImpl {
  CCachedCommand* m_pCommand = nullptr;  // null when made while no host was running
  std::string m_Text;                    // kept only while m_pCommand is null
  bool m_bEvaluated = false;
  std::string m_PendingError;  // set when an operand of operator+= failed
  bool m_bPendingError = false;

  // Evaluation objects are made and dropped for every message; their parts are kept on a
  // short free list instead of going back to the heap each time (one thread only).
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size);
};

namespace {
constexpr int kSpareImpls = 32;
void* s_SpareImpls[kSpareImpls];
int s_SpareImplCount = 0;
}  // namespace

void* CTclEvalObj::CImpl::operator new(std::size_t size) {
  if (size == sizeof(CImpl) && s_SpareImplCount > 0) {
    return s_SpareImpls[--s_SpareImplCount];
  }
  return ::operator new(size);
}

void CTclEvalObj::CImpl::operator delete(void* block, std::size_t size) {
  if (size == sizeof(CImpl) && s_SpareImplCount < kSpareImpls) {
    s_SpareImpls[s_SpareImplCount++] = block;
    return;
  }
  ::operator delete(block);
}

CTclEvalObj::CTclEvalObj(const char* command, CTclResultObj* result)
    : m_pImpl(new CImpl), m_pExternalResult(result) {
  *this = command;
}

CTclEvalObj::~CTclEvalObj() {
  if (m_pImpl->m_pCommand != nullptr) {
    m_pImpl->m_pCommand->Release();
  }
  delete m_pImpl;
}

CTclEvalObj& CTclEvalObj::operator=(const char* command) {
  const char* text = command != nullptr ? command : "";
  if (m_pImpl->m_pCommand != nullptr) {
    m_pImpl->m_pCommand->Release();
    m_pImpl->m_pCommand = nullptr;
  }
  m_pImpl->m_bEvaluated = false;
  m_pImpl->m_bPendingError = false;
  m_pImpl->m_PendingError.clear();
  CHexmorHost* host = CHexmorHost::Current();
  if (host != nullptr) {
    m_pImpl->m_pCommand = host->GetImpl()->FindCommand(text);
    m_pImpl->m_Text.clear();
    SetObj(m_pImpl->m_pCommand->m_pWords);
  } else {
    // Parsed when a host exists; until then the words are kept as the text. Tcl must be
    // started for the argument objects all the same.
    NHexmorHost::StartTcl(nullptr);
    m_pImpl->m_Text = text;
    SetObj(Tcl_NewListObj(0, nullptr));
  }
  return *this;
}

namespace {

// The words list of `value`, made private to it so that it can be appended to.
Tcl_Obj* PrivateWords(CTclDataObj& value) {
  Tcl_Obj* words = value.GetObj();
  if (Tcl_IsShared(words)) {
    value.SetObj(Tcl_DuplicateObj(words));
    words = value.GetObj();
  }
  return words;
}

}  // namespace

void CTclEvalObj::AddArgument(long value) {
  Tcl_ListObjAppendElement(nullptr, PrivateWords(*this), Tcl_NewWideIntObj(value));
}

void CTclEvalObj::AddArgument(double value) {
  Tcl_ListObjAppendElement(nullptr, PrivateWords(*this), Tcl_NewDoubleObj(value));
}

void CTclEvalObj::AddArgument(const char* word) {
  const char* text = word != nullptr ? word : "";
  Tcl_ListObjAppendElement(nullptr, PrivateWords(*this),
                           NHexmorHost::NewObjFromExternal(text, std::strlen(text)));
}

void CTclEvalObj::AddArgument(const std::string& word) {
  Tcl_ListObjAppendElement(nullptr, PrivateWords(*this), NHexmorHost::NewObjFromExternal(word));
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
    Tcl_ListObjAppendElement(nullptr, PrivateWords(*this), outcome->GetObj());
  }
  return *this;
}

bool CTclEvalObj::Evaluate(bool bGlobal) {
  m_pImpl->m_bEvaluated = true;
  auto fail = [this](const std::string& message) {
    m_Result.SetFailure(message);
    if (m_pExternalResult != nullptr) {
      m_pExternalResult->SetFailure(message);
    }
    return false;
  };
  if (m_pImpl->m_bPendingError) {
    return fail(m_pImpl->m_PendingError);
  }
  CHexmorHost* host = CHexmorHost::Current();
  if (host == nullptr) {
    return fail("no host is running: the command cannot be evaluated");
  }
  CCachedCommand* command = m_pImpl->m_pCommand;
  if (command == nullptr || command->m_OwnerSerial != host->GetImpl()->m_Serial) {
    // Made under another host, or while none ran: take this host's parse of the same text,
    // keeping the arguments added so far behind the new command words.
    int oldWordCount = 0;
    if (command != nullptr) {
      Tcl_ListObjLength(nullptr, command->m_pWords, &oldWordCount);
    }
    CCachedCommand* rebound = host->GetImpl()->FindCommand(
        command != nullptr ? command->m_Text.c_str() : m_pImpl->m_Text.c_str());
    int count = 0;
    Tcl_Obj** elements = nullptr;
    Tcl_ListObjGetElements(nullptr, m_pValue, &count, &elements);
    Tcl_Obj* words = Tcl_DuplicateObj(rebound->m_pWords);
    for (int i = oldWordCount; i < count; ++i) {
      Tcl_ListObjAppendElement(nullptr, words, elements[i]);
    }
    SetObj(words);
    if (command != nullptr) {
      command->Release();
    }
    m_pImpl->m_pCommand = command = rebound;
    m_pImpl->m_Text.clear();
  }

  Tcl_Interp* interp = host->GetInterp();
  const int flags = bGlobal ? TCL_EVAL_GLOBAL : 0;
  int count = 0;
  Tcl_Obj** words = nullptr;
  Tcl_ListObjGetElements(nullptr, m_pValue, &count, &words);
  // The words stay alive while they run, whatever the command does to this object's value.
  Tcl_Obj* held = m_pValue;
  Tcl_IncrRefCount(held);

  // The running script's result, return options and error state are put back afterwards, so
  // an evaluation from inside a command leaves the script that called it as it was.
  Tcl_InterpState saved = Tcl_SaveInterpState(interp, TCL_OK);
  int code = TCL_OK;
  if (!command->HasSubstitutions()) {
    code = count > 0 ? Tcl_EvalObjv(interp, count, words, flags) : TCL_OK;
    if (count == 0) {
      Tcl_ResetResult(interp);
    }
  } else if (count <= 1) {
    code = Tcl_EvalObjEx(interp, command->m_pScript, flags);
  } else {
    // Substitute the command text into its words, then run them with the argument words.
    if (command->m_pListScript == nullptr) {
      command->m_pListScript = Tcl_NewStringObj("list ", -1);
      Tcl_AppendObjToObj(command->m_pListScript, command->m_pScript);
      Tcl_IncrRefCount(command->m_pListScript);
    }
    code = Tcl_EvalObjEx(interp, command->m_pListScript, flags);
    if (code == TCL_OK) {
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
    }
  }

  bool ok = code == TCL_OK;
  if (ok) {
    Tcl_Obj* value = Tcl_GetObjResult(interp);
    m_Result.SetSuccess(value);
    if (m_pExternalResult != nullptr) {
      m_pExternalResult->SetSuccess(value);
    }
  } else {
    std::string message = NHexmorHost::ExternalFromObj(Tcl_GetObjResult(interp));
    if (message.empty() && code != TCL_ERROR) {
      message = "command returned code " + std::to_string(code);
    }
    fail(message);
  }
  Tcl_RestoreInterpState(interp, saved);
  Tcl_DecrRefCount(held);
  return ok;
}
