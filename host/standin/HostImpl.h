// Internals of the host stand-in shared by its translation units: what one host keeps (the
// evaluator's command cache, apps, listeners), the text conversion between the plug-in's 8-bit
// strings and Tcl, and what the application manager keeps of apps and their commands.
// Nothing outside host/standin includes this header.
#pragma once

#include <tcl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Hexmor.h"
#include "HexmorHost.h"
#include "Parameters.h"

namespace NHexmorHost {

// ---- Text conversion -------------------------------------------------------------------------
// The plug-in's strings are in the system encoding; Tcl's strings are its internal UTF-8 form.
// Pure 7-bit text without NUL bytes is the same in both and is passed through unconverted.

// A new Tcl string object (reference count 0) from `length` bytes of system-encoded text.
Tcl_Obj* NewObjFromExternal(const char* text, std::size_t length);
inline Tcl_Obj* NewObjFromExternal(std::string_view text) {
  return NewObjFromExternal(text.data(), text.size());
}
// The string of `object` in the system encoding, every byte of it (NUL bytes included).
std::string ExternalFromObj(Tcl_Obj* object);
// `length` bytes of Tcl's UTF-8 form in the system encoding.
std::string ExternalFromUtf(const char* utf, std::size_t length);

// ---- The evaluator's command cache ------------------------------------------------------------

// The parsed form of one command text. Made once per distinct text and host, shared by every
// evaluation object made from that text; reference counted, since an evaluation object may
// outlive the host whose cache made it.
struct alignas(64) CCachedCommand {
  // What every evaluation reads comes first, on one cache line with a short text, so that an
  // evaluation made for every message touches as few lines as it can.
  int m_RefCount = 1;
  int m_WordCount = 0;
  std::uint64_t m_OwnerSerial = 0;  // the host that parsed it (hosts are numbered from 1)
  // The words an evaluation runs, each holding a reference of its own: for plain words the
  // elements of m_pWords (the command-name object keeps Tcl's command lookup cached), for a
  // text with substitutions none. The array is m_InlineWords when the command has at most
  // kInlineWords words. Kept apart from m_pWords, so whatever is done to that shown value
  // cannot move or free the array an evaluation reads.
  Tcl_Obj** m_ppWords = nullptr;
  // For a text with substitutions: the text as a script (keeps its bytecode), and, made on
  // first need, the script "list TEXT" that gives the substituted words.
  Tcl_Obj* m_pScript = nullptr;
  // The command text when it is shorter than this array, else "" (the text is in m_Text).
  char m_ShortText[32] = {};

  static constexpr int kInlineWords = 2;
  Tcl_Obj* m_InlineWords[kInlineWords] = {};
  // For plain words: the list of the words. For a text with substitutions: a list of one
  // element, the text. This is what an evaluation object shows as its own value.
  Tcl_Obj* m_pWords = nullptr;
  Tcl_Obj* m_pListScript = nullptr;
  std::string m_Text;  // the command text as given (system encoding)

  // The text, NUL-terminated, from the line the evaluation reads anyway when it is short.
  const char* Text() const { return m_ShortText[0] != '\0' ? m_ShortText : m_Text.c_str(); }
  bool HasSubstitutions() const { return m_pScript != nullptr; }
  void AddRef() { ++m_RefCount; }
  void Release() {
    if (--m_RefCount == 0) {
      Destroy();
    }
  }

 private:
  // Drops the Tcl objects and the entry itself, once the last reference is gone.
  void Destroy();
};

// Parses `text` into a new entry (reference count 1) not held by any cache.
CCachedCommand* ParseCommandText(std::string_view text);

// ---- The application manager ---------------------------------------------------------------

// `text`, or "" for null: how the manager takes the plug-in's optional strings.
//   Text(nullptr) => "";  Text("a") => "a"
inline std::string Text(const char* text) {
  return text != nullptr ? text : "";
}

// One registered listener, as Hexmor::Listeners shows it.
struct CListenerEntry {
  TMsgListener m_Function = nullptr;
  std::string m_Name;
  std::string m_Description;
  bool m_bHidden = false;
};

}  // namespace NHexmorHost

// ---- Apps and commands -------------------------------------------------------------------------

struct CZorvApp::CImpl {
  CZorvAppCallBack* m_pCallBack = nullptr;
  std::string m_Name;
  std::string m_Description;
  std::string m_HelpTopic;
  bool m_bHidden = false;
  bool m_bEnabled = true;
  std::vector<std::unique_ptr<CAppCommand>> m_Commands;
};

struct CAppCommand::CImpl {
  CZorvApp* m_pApp = nullptr;
  std::string m_Name;
  std::string m_Description;
  TCommandHandler m_Handler = nullptr;
  NHexmorHost::CCommandParameters m_Parameters;  // owned, with the table the parser reads
  bool m_bNotGlobal = false;
  Tcl_Command m_Token = nullptr;  // the Tcl command while it is registered
  // The host whose interpreter holds the command (set when registered): the handler runs with
  // it as the current host, whichever host was current when the interpreter called it.
  CHexmorHost* m_pHost = nullptr;
};

// ---- One host ----------------------------------------------------------------------------------

struct CHexmorHost::CImpl {
  struct CTextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>()(text);
    }
  };
  // Trusted command texts are a small fixed set; past this many the evaluator stops caching
  // new texts, so a caller that builds texts at run time cannot grow the cache without bound.
  static constexpr std::size_t kMaxCachedCommands = 1024;
  // How deeply broadcasts may nest (a listener that sends a message while it is being called).
  // Deeper messages are dropped, so a listener that always sends cannot exhaust the stack.
  static constexpr int kMaxSendDepth = 8;

  // Read for every message and every evaluation: kept together at the start.
  std::uint64_t m_Serial = 0;  // unique per host in the process, never 0
  int m_SendDepth = 0;
  std::vector<NHexmorHost::CListenerEntry> m_Listeners;

  std::unordered_map<std::string, NHexmorHost::CCachedCommand*, CTextHash, std::equal_to<>>
      m_Commands;
  std::vector<std::unique_ptr<CZorvApp>> m_Apps;
  std::string m_InitError;

  // The most recently found entries by the address of their text: a call site passes the
  // same string constant every time, so most lookups end here with one string comparison.
  struct CRecent {
    const char* m_pKey = nullptr;
    NHexmorHost::CCachedCommand* m_pEntry = nullptr;
  };
  static constexpr std::size_t kRecentSlots = 16;
  CRecent m_Recent[kRecentSlots];

  // The cached entry for `text` (one reference added for the caller).
  NHexmorHost::CCachedCommand* FindCommand(const char* text) {
    CRecent& recent = m_Recent[(reinterpret_cast<std::uintptr_t>(text) >> 3) % kRecentSlots];
    if (recent.m_pKey == text && std::strcmp(recent.m_pEntry->Text(), text) == 0) {
      recent.m_pEntry->AddRef();
      return recent.m_pEntry;
    }
    return FindCommandInCache(text, recent);
  }
  // FindCommand's search past the recent slot `recent` of `text`, which it then fills.
  NHexmorHost::CCachedCommand* FindCommandInCache(const char* text, CRecent& recent);
  void ReleaseCommands();
};

namespace NHexmorHost {
// The current host, as CHexmorHost::Current() answers it; the evaluator and the application
// manager read it here, without a call, on every message and every evaluation.
extern CHexmorHost* g_pCurrentHost;
inline CHexmorHost* CurrentHost() {
  return g_pCurrentHost;
}
// Starts Tcl's process-wide state (executable, encodings) once; later calls do nothing.
// `argv0` as for CHexmorHost.
void StartTcl(const char* argv0);
// Defines the host commands in the interpreter of `host` (Messaging::*, GetProjectOption,
// AppInfo, Hexmor::*; see HostCommands.cpp), their namespaces and the variables they answer
// from. Each runs with `host` as the current host.
void DefineHostCommands(CHexmorHost& host);
// The host `host` as the current one while an object of this type lives.
class CCurrentHostScope {
 public:
  explicit CCurrentHostScope(CHexmorHost* host);
  ~CCurrentHostScope();
  CCurrentHostScope(const CCurrentHostScope&) = delete;
  CCurrentHostScope& operator=(const CCurrentHostScope&) = delete;

 private:
  CHexmorHost* m_pSaved;
};
}  // namespace NHexmorHost
