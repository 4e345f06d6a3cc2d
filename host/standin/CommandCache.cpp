// The evaluator's command cache: parsing a command text and keeping the entries of one host.

#include "CommandCache.h"

#include "FixedText.h"
#include "TextConversion.h"

namespace NHexmorHost {

CCommandRef ParseCommandText(std::string_view text) {
  CCommandRef entry(new CCachedCommand);
  entry->m_Text = std::string(text);
  // The strict comparison leaves room for the terminator from the zeroed array: 31 characters fit,
  // while 32 stay in m_Text alone.
  if (text.size() < sizeof entry->m_ShortText) {
    text.copy(entry->m_ShortText, text.size());
  }
  // A text that Tcl would substitute or split differently from plain blanks is a script.
  const bool bScript = text.find_first_of("[]$\\{}\";#\n\r") != std::string_view::npos;
  if (bScript) {
    entry->m_pScript.Reset(NewObjFromExternal(text));
    Tcl_Obj* script = entry->m_pScript.Get();
    // The list's single element is the script object itself, not a copy. m_Words stays empty,
    // which steers the evaluator to the script.
    entry->m_pWords.Reset(Tcl_NewListObj(1, &script));
    return entry;
  }
  entry->m_pWords.Reset(Tcl_NewListObj(0, nullptr));
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t start = text.find_first_not_of(" \t\v\f", position);
    if (start == std::string_view::npos) {
      break;
    }
    // For "  glob  ", start is 2 and end is 6; the next search finds only blanks and ends the
    // loop.
    std::size_t end = text.find_first_of(" \t\v\f", start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    Tcl_ListObjAppendElement(nullptr, entry->m_pWords.Get(),
                             NewObjFromExternal(text.substr(start, end - start)));
    position = end;
  }
  int count = 0;
  Tcl_Obj** elements = nullptr;
  // elements points into the list's own storage, so each word is put in m_Words with a reference
  // of its own.
  Tcl_ListObjGetElements(nullptr, entry->m_pWords.Get(), &count, &elements);
  entry->m_Words.Reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    entry->m_Words.PushBack(elements[i]);
  }
  return entry;
}

CCommandRef CCommandCache::FindInMap(const char* text, std::uint64_t ownerSerial, CRecent& recent) {
  CCachedCommand* entry = nullptr;
  auto found = m_Entries.find(std::string_view(text));
  if (found != m_Entries.end()) {
    entry = found->second.Get();
  } else {
    CCommandRef parsed = ParseCommandText(text);
    parsed->m_OwnerSerial = ownerSerial;
    if (m_Entries.size() >= kMaxCommands) {
      // Returning before the recent slot is filled matters: the slot holds no reference and would
      // dangle once the caller lets go.
      return parsed;  // not cached: the caller holds the only reference
    }
    // Taken before the move empties parsed; the entry itself stays at the same address.
    entry = parsed.Get();
    m_Entries.emplace(entry->m_Text, std::move(parsed));
  }
  recent.m_pKey = text;
  recent.m_pEntry = entry;
  recent.m_bFixed = IsFixed(text);
  return CCommandRef(entry);
}

bool CCommandCache::IsFixed(const char* text) {
  if (auto found = m_FixedByAddress.find(text); found != m_FixedByAddress.end()) {
    return found->second;
  }
  // The length includes the terminating NUL, so it too must lie in read-only memory.
  const bool bFixed = NHexmorHost::IsFixedText(text, std::strlen(text) + 1);
  // A negative answer is kept as well; if it goes stale, FindRecent merely compares the text. Past
  // the limit, new addresses are examined on each call.
  if (m_FixedByAddress.size() < kMaxCommands) {
    m_FixedByAddress.emplace(text, bFixed);
  }
  return bFixed;
}

void CCommandCache::Clear() {
  // The slots hold bare pointers into m_Entries, so they are emptied first.
  for (CRecent& recent : m_Recent) {
    recent = CRecent();
  }
  m_Entries.clear();
  m_FixedByAddress.clear();
}

}  // namespace NHexmorHost
