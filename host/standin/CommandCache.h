// The evaluator's command cache: the parsed form of each command text a host evaluates, made
// once per distinct text and host and shared by every evaluation object made from that text,
// so the command-name object keeps Tcl's command lookup and a script keeps its bytecode from
// one evaluation to the next.
//
// An entry is reference counted through CCommandRef handles, since an evaluation object may
// outlive the host whose cache made it: the cache holds one reference per entry until Clear,
// each evaluation object one while it is bound to the entry, and a running evaluation one
// while the command runs (whatever the command does to the object meanwhile).
#pragma once

#include <tcl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "RefPtr.h"
#include "TclObjRef.h"

namespace NHexmorHost {

// The parsed form of one command text. Its fields are set by ParseCommandText, except the
// owner and the script "list TEXT" made on first need, and are not changed after.
struct alignas(64) CCachedCommand : CRefCounted<CCachedCommand> {
  // What the common road of an evaluation reads lies on the first cache line: the count (in
  // the base), the words, the list an evaluation object shows, the owner and the script; the
  // short text, read only to compare a text that may change (see CCommandCache::FindRecent),
  // on the next. So an evaluation made for every message touches one line of its command.

  // The words an evaluation runs, each holding a reference of its own: for plain words the
  // elements of m_pWords (the command-name object keeps Tcl's command lookup cached), for a
  // text with substitutions none. Kept apart from m_pWords, so whatever is done to that shown
  // value cannot move or free the words an evaluation reads.
  static constexpr std::size_t kInlineWords = 2;
  CObjVector<kInlineWords> m_Words;
  // For plain words: the list of the words. For a text with substitutions: a list of one
  // element, the text. This is what an evaluation object shows as its own value.
  CObjRef m_pWords;
  std::uint64_t m_OwnerSerial = 0;  // the host that parsed it (hosts are numbered from 1)
  // For a text with substitutions: the text as a script (keeps its bytecode); else null.
  CObjRef m_pScript;
  // The command text when it is shorter than this array, else "" (the text is in m_Text).
  char m_ShortText[32] = {};
  // For a text with substitutions: the script "list TEXT" that gives the substituted words,
  // made on first need.
  CObjRef m_pListScript;
  std::string m_Text;  // the command text as given (system encoding)

  // The text, NUL-terminated: the short copy beside the rest when there is one.
  const char* Text() const { return m_ShortText[0] != '\0' ? m_ShortText : m_Text.c_str(); }
  bool HasSubstitutions() const { return static_cast<bool>(m_pScript); }
};

using CCommandRef = CRefPtr<CCachedCommand>;

// ParseCommandText: a new entry for `text`, held by no cache and owned by no host (owner 0).
// A text holding any of [ ] $ \ { } " ; # or a line end is a script, evaluated as Tcl would;
// any other text is split at blanks (space, tab, vertical tab, form feed) into plain words.
//     "file join"   => words {file join}, no script, shown value {file join}
//     "  glob  "    => words {glob}
//     ""            => no words, no script, shown value {}
//     "cmd [set x]" => no words, script "cmd [set x]", shown value {{cmd [set x]}}
// Needs a started Tcl (the text conversion does); it does not fail.
CCommandRef ParseCommandText(std::string_view text);

// One host's entries by command text. Not copied; the host clears it before its interpreter
// goes.
class CCommandCache {
 public:
  // Trusted command texts are a small fixed set; past this many the cache stops keeping new
  // texts, so a caller that builds texts at run time cannot grow it without bound.
  static constexpr std::size_t kMaxCommands = 1024;

  CCommandCache() = default;
  CCommandCache(const CCommandCache&) = delete;
  CCommandCache& operator=(const CCommandCache&) = delete;
  ~CCommandCache() { Clear(); }

  // The entry for `text`, parsed now (with owner `ownerSerial`) when the cache has none. Once
  // the cache is full, a new text gets an entry of its own that the cache does not keep: the
  // returned handle is then its only holder. Most calls end in the recent slot of the text's
  // address (FindRecent): a call site passes the same string constant every time.
  CCommandRef Find(const char* text, std::uint64_t ownerSerial) {
    if (CCachedCommand* entry = FindRecent(text); entry != nullptr) {
      return CCommandRef(entry);
    }
    return FindInMap(text, ownerSerial, RecentSlot(text));
  }

  // The entry in the recent slot of `text`'s address when it holds `text`, else null; no
  // reference is handed over (the cache keeps the entry until Clear).
  // A text that lies in a module's read-only image (a string constant) cannot change, so its
  // address alone finds it; any other text is compared as well.
  CCachedCommand* FindRecent(const char* text) {
    const CRecent& recent = RecentSlot(text);
    if (recent.m_pKey == text &&
        (recent.m_bFixed || std::strcmp(recent.m_pEntry->Text(), text) == 0)) {
      return recent.m_pEntry;
    }
    return nullptr;
  }

  // Lets go of every entry; those still held by evaluation objects live on with them.
  void Clear();

 private:
  struct CTextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>()(text);
    }
  };
  // The most recently found entry for a text address. Holds no reference: entries stay in
  // m_Entries until Clear, which empties the slots too, so a slot never outlives its entry.
  struct CRecent {
    const char* m_pKey = nullptr;
    CCachedCommand* m_pEntry = nullptr;
    bool m_bFixed = false;  // m_pKey lies in a module's read-only image (IsFixedText)
  };
  static constexpr std::size_t kRecentSlots = 16;
  CRecent& RecentSlot(const char* text) {
    return m_Recent[(reinterpret_cast<std::uintptr_t>(text) >> 3) % kRecentSlots];
  }

  // Find's search past the recent slot `recent` of `text`, which it then fills.
  CCommandRef FindInMap(const char* text, std::uint64_t ownerSerial, CRecent& recent);

  // Whether a text address lies in a module's read-only image, as found once for each
  // address (at most kMaxCommands of them are kept).
  bool IsFixed(const char* text);

  std::unordered_map<std::string, CCommandRef, CTextHash, std::equal_to<>> m_Entries;
  std::unordered_map<const char*, bool> m_FixedByAddress;
  CRecent m_Recent[kRecentSlots];
};

}  // namespace NHexmorHost
