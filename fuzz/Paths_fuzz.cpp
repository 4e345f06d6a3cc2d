// libFuzzer target for the path value and its naming helpers: arbitrary bytes as path texts,
// names, extensions and bases, run through construction, the queries, the edits and the
// written-form helpers inside one host. Three things are checked on every input:
//   - no crash and no sanitizer finding;
//   - the interpreter runs nothing but the "file" subcommands these operations are made of (a
//     trace on the host's interpreter sees every command, at every level, and aborts on any
//     other: a word that reached the engine as script would show up here as its command);
//   - the relations the operations promise each other: a name appended with or without one
//     leading separator gives the same path, an extension given with or without its dot the
//     same path, JoinPath is a copy plus Append, the helpers that work on text alone (slash
//     conversion, sanitizing) match a byte-by-byte model, and the queries of an operation whose
//     path is unchanged leave it unchanged; a text the host cannot take (a NUL byte, or a byte
//     the system encoding cannot carry) gives the empty path after one report, and a composite
//     edit given one refuses it with one report before it runs any command.
// Nothing here changes the file system: only queries that read it (exists, isfile, size...)
// are run, on names relative to the directory the fuzzer is started in.

#include <fuzzer/FuzzedDataProvider.h>
#include <tcl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "FilePath.h"
#include "FuzzReport.h"
#include "FuzzTrace.h"
#include "Hexmor.h"
#include "HexmorHost.h"
#include "Locations.h"
#include "PathNaming.h"

namespace {

CHexmorHost* g_pHost = nullptr;
int g_NullExtensionReports = 0;
int g_ErrorReports = 0;
int g_Commands = 0;  // the commands the interpreter ran, but the evaluator's "list" probe

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  Finding("FAILED", what, detail);
}

void ExpectSame(const char* what, const std::string& actual, const std::string& expected,
                const std::string& input) {
  if (actual != expected) {
    Fail(what, "input " + input + " got " + Quote(actual) + ", expected " + Quote(expected));
  }
}

// The commands the path operations are made of: "file" with the subcommands as the operations
// write them, and the commands of Tcl's "file" ensemble that those dispatch to (which a trace
// sees as well).
bool IsExpectedCommand(int objc, Tcl_Obj* const objv[]) {
  static const std::set<std::string> subcommands = {
      "native",   "dirname", "tail",        "root",   "extension", "join", "split",
      "pathtype", "exists",  "isdirectory", "isfile", "size",      "mtime"};
  static const std::set<std::string> implementations = {
      "::tcl::file::nativename",  "::tcl::file::dirname",   "::tcl::file::tail",
      "::tcl::file::rootname",    "::tcl::file::extension", "::tcl::file::join",
      "::tcl::file::split",       "::tcl::file::pathtype",  "::tcl::file::exists",
      "::tcl::file::isdirectory", "::tcl::file::isfile",    "::tcl::file::size",
      "::tcl::file::mtime"};
  const std::string first = Tcl_GetString(objv[0]);
  if (first == "file") {
    return objc >= 2 && subcommands.count(Tcl_GetString(objv[1])) != 0;
  }
  // The one host command: the project directory, asked for by GetRelativePath's empty base;
  // and "list", which asks the evaluator whether it takes a word beyond ASCII.
  return implementations.count(first) != 0 || first == "GetProjectOption" || first == "list";
}

int TraceCommand(void*, Tcl_Interp*, int, const char*, Tcl_Command, int objc,
                 Tcl_Obj* const objv[]) {
  if (!IsExpectedCommand(objc, objv)) {
    Fail("unexpected command", QuoteWords(objc, objv));
  }
  if (std::strcmp(Tcl_GetString(objv[0]), "list") != 0) {
    ++g_Commands;
  }
  return TCL_OK;
}

// Whether the host can take `text` as a word: no NUL byte, and the system encoding carries it
// into the engine and back unchanged.
bool HostTakes(const std::string& text) {
  if (text.find('\0') != std::string::npos) {
    return false;
  }
  Tcl_DString utf;
  Tcl_DString back;
  Tcl_ExternalToUtfDString(nullptr, text.data(), static_cast<int>(text.size()), &utf);
  Tcl_UtfToExternalDString(nullptr, Tcl_DStringValue(&utf), Tcl_DStringLength(&utf), &back);
  const bool same = std::string(Tcl_DStringValue(&back), Tcl_DStringLength(&back)) == text;
  Tcl_DStringFree(&utf);
  Tcl_DStringFree(&back);
  return same;
}

void CountReports(NHexmor::TMsgType type, const char* text, const char*, const char*) {
  if (type == NHexmor::eMsgError) {
    ++g_ErrorReports;
  }
  if (type == NHexmor::eMsgError && text != nullptr &&
      std::strcmp(text, "ERROR: null string passed to file extension comparison") == 0) {
    ++g_NullExtensionReports;
  }
}

// ---- Models of the helpers that work on text alone ---------------------------------------------

std::string ModelForwardSlashes(std::string text) {
  for (char& c : text) {
    if (c == '\\') {
      c = '/';
    }
  }
  return text;
}

std::string ModelSanitized(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool inSet = byte == 0x20 || byte == 0x21 || (byte >= 0x23 && byte <= 0x2E) ||
                       (byte >= 0x3C && byte <= 0x40) || byte == 0x5E || byte == 0x60 ||
                       byte == 0x7E;
    if (inSet) {
      c = '_';
    }
  }
  return text;
}

void CheckValue(FuzzedDataProvider& data) {
  const std::string text = data.ConsumeRandomLengthString(80);
  const std::string other = data.ConsumeRandomLengthString(40);
  const std::string extension = data.ConsumeRandomLengthString(12);
  const std::string input = Quote(text) + " / " + Quote(other) + " / " + Quote(extension);

  // A text the engine cannot bring to native form leaves the path empty after one report, and
  // a text the host cannot take is one; any other text gives its native form and no report.
  int reports = g_ErrorReports;
  const CFilePath path(text);
  const bool taken = HostTakes(text);
  const bool refused = !text.empty() && path.empty();
  if (!taken && !refused) {
    Fail("normalizing construction",
         "a text the host cannot take gave " + Quote(path) + " for " + input);
  }
  if (g_ErrorReports - reports != (refused ? 1 : 0)) {
    Fail("normalizing construction",
         std::to_string(g_ErrorReports - reports) + " reports for " + input);
  }
  const std::string before = path;
  (void)path.GetDirectory();
  (void)path.GetTail();
  (void)path.GetRoot();
  (void)path.GetName();
  (void)path.GetExtension();
  (void)GetExtension(text);
  (void)path.GetJoinedPath(other);
  (void)path.IsAbsolute();
  (void)path.IsRelative();
  (void)path.Exists();
  (void)path.IsDirectory();
  (void)path.IsFile();
  (void)path.GetSize();
  (void)path.GetModificationTime();
  ExpectSame("queries leave the path alone", path, before, input);

  // GetNativePath rewrites its argument only on success, and says so by a non-empty answer.
  std::string rewritten = text;
  reports = g_ErrorReports;
  const std::string native = GetNativePath(rewritten);
  if (native.empty()) {
    ExpectSame("GetNativePath keeps a refused text", rewritten, text, input);
  } else {
    ExpectSame("GetNativePath rewrites its argument", rewritten, native, input);
  }
  ExpectSame("GetNativePath agrees with construction", native, path, input);
  if (g_ErrorReports - reports != (refused ? 1 : 0)) {
    Fail("GetNativePath", std::to_string(g_ErrorReports - reports) + " reports for " + input);
  }

  // Append drops one leading separator, so a name that does not begin with one joins the same
  // behind '/' or '\'.
  CFilePath plain(path);
  plain.Append(other);
  if (other.empty() || (other[0] != '/' && other[0] != '\\')) {
    CFilePath slash(path);
    slash.Append("/" + other);
    CFilePath backslash(path);
    backslash.Append("\\" + other);
    ExpectSame("Append behind '/'", slash, plain, input);
    ExpectSame("Append behind '\\'", backslash, plain, input);
  }
  ExpectSame("JoinPath", JoinPath(path, other), plain, input);
  ExpectSame("JoinPath(const char*)", JoinPath(path, other.c_str()),
             JoinPath(path, std::string(other.c_str())), input);

  // An extension with and without its leading dot gives the same path.
  CFilePath withExtension(path);
  withExtension.SetExtension(extension);
  if (!extension.empty() && extension[0] != '.') {
    CFilePath dotted(path);
    dotted.SetExtension("." + extension);
    ExpectSame("SetExtension with a dot", dotted, withExtension, input);
  }
  (void)CFilePath(text.c_str(), extension.c_str());
  (void)CFilePath(text.c_str(), nullptr);
  ExpectSame("CFilePath(text, extension)", CFilePath(text, extension), withExtension, input);

  // A composite edit given a word the host cannot take refuses it before its first step: one
  // report, no command, the path as it was.
  const bool otherTaken = HostTakes(other);
  const auto composite = [&](const char* what, const std::function<void(CFilePath&)>& edit) {
    CFilePath edited(path);
    const int reportsBefore = g_ErrorReports;
    const int commandsBefore = g_Commands;
    edit(edited);
    if (otherTaken) {
      return;
    }
    ExpectSame(what, edited, path, input);
    if (g_ErrorReports - reportsBefore != 1 || g_Commands != commandsBefore) {
      Fail(what, std::to_string(g_ErrorReports - reportsBefore) + " reports and " +
                     std::to_string(g_Commands - commandsBefore) +
                     " commands for a word the host cannot take: " + input);
    }
  };
  composite("ReplaceName", [&](CFilePath& edited) { edited.ReplaceName(other); });
  composite("ReplaceTail", [&](CFilePath& edited) { edited.ReplaceTail(other); });
  composite("ReplaceDirectory", [&](CFilePath& edited) { edited.ReplaceDirectory(other); });
  composite("InsertDirectory", [&](CFilePath& edited) { edited.InsertDirectory(other); });
  CFilePath edited(path);
  edited.RemoveParentDirectory();
  edited = path;
  edited.RemoveTail();
  edited = other;
  edited = other.c_str();

  (void)path.GetRelativePath(other);
  (void)GetRelativePath(text, other);
}

void CheckNaming(FuzzedDataProvider& data) {
  const std::string text = data.ConsumeRandomLengthString(80);
  const std::string extension = data.ConsumeRandomLengthString(12);
  const int maxLength = data.ConsumeIntegralInRange<int>(-1, 12);
  const std::string input = Quote(text) + " / " + Quote(extension);

  ExpectSame("ToForwardSlashes", ToForwardSlashes(text), ModelForwardSlashes(text), input);
  std::string name = text;
  const std::string copy = SanitizeName(name);
  ExpectSame("SanitizeName result", copy, ModelSanitized(text), input);
  ExpectSame("SanitizeName argument", name, ModelSanitized(text), input);
  (void)IsUNC(text);
  (void)GetShortPath(text);

  // The members work on the path's own text and do not normalize.
  const CFilePath path(text);
  const std::string native = path;
  ExpectSame("GetForwardSlashPath", path.GetForwardSlashPath(), ModelForwardSlashes(native), input);
  ExpectSame("GetForwardSlashPath leaves the path", path, native, input);
  CFilePath converted(path);
  converted.ConvertSlashes();
  ExpectSame("ConvertSlashes", converted, ModelForwardSlashes(native), input);
  CFilePath sanitized(path);
  sanitized.Sanitize();
  ExpectSame("Sanitize", sanitized, ModelSanitized(native), input);
  CFilePath shortened(path);
  shortened.Shorten();
  (void)path.IsUNC();

  // The two overloads agree on a text without NUL bytes; a null extension is reported once.
  const std::string cut(extension.c_str());
  const bool byText = path.HasExtension(cut.c_str(), maxLength);
  if (byText != path.HasExtension(cut, maxLength)) {
    Fail("HasExtension overloads differ", input);
  }
  const int reports = g_NullExtensionReports;
  if (path.HasExtension(static_cast<const char*>(nullptr), maxLength) ||
      g_NullExtensionReports != reports + 1) {
    Fail("HasExtension(nullptr)", "not false with exactly one report for " + input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_pHost = new CHexmorHost();
  CHexmor::RegisterListener(CountReports, "fuzz", "", true);
  Tcl_CreateObjTrace(g_pHost->GetInterp(), 0, 0, TraceCommand, nullptr, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  if (data.ConsumeBool()) {
    CheckValue(data);
  } else {
    CheckNaming(data);
  }
  return 0;
}
