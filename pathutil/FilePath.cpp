// CFilePath's construction, normalization, queries and edits. Each operation evaluates one Tcl
// "file" command through the host's evaluator, passing every path as one argument word, and
// reads the answer back; a path it returns or keeps is brought to native form with
// "file native". The only text work done here is dropping one leading separator in Append
// and putting a root and an extension together in SetExtension.

#include "FilePath.h"

#include <string>
#include <utility>

#include "Hexmor.h"
#include "HostCommand.h"
#include "NativeForm.h"
#include "StringParse.h"
#include "TclEval.h"

namespace {

// Sends the evaluator's message for the failed evaluation `eval` to the host as an error.
void ReportFailure(CHostCommand& eval) {
  CHexmor::SendMsg(NHexmor::eMsgError, eval.GetResultMessage());
}

// Evaluates `eval`; a failure is reported. Returns whether it succeeded.
bool EvaluateReported(CHostCommand& eval) {
  if (eval.Evaluate(true)) {
    return true;
  }
  ReportFailure(eval);
  return false;
}

// Evaluates `command` with `path` as its one argument word. On success `value` gets the
// answer's text; a failure is reported and leaves `value` alone.
bool EvaluateOnPath(const char* command, const std::string& path, std::string& value) {
  CHostCommand eval(command);
  eval.AddArgument(path);
  if (!EvaluateReported(eval)) {
    return false;
  }
  value = eval.GetStringValue();
  return true;
}

// The value operations' common tail: `value` in native form. When "file native" fails it
// reports, and the value stays as the command gave it.
std::string InNativeForm(std::string value) {
  ToNativeForm(value, value);
  return value;
}

// The answer of a query whose result is a boolean. Whether the evaluation succeeded is not
// consulted: the answer is whatever the evaluator's result reads as afterwards.
bool QueryBool(const char* command, const std::string& path) {
  CHostCommand eval(command);
  eval.AddArgument(path);
  eval.Evaluate(true);
  return eval.GetBoolValue();
}

// The answer of a numeric query; -1, not reported, when the evaluation fails. The answer is
// read as text, since the engine's integers are wider than the host's long of 32 bits. An
// answer that gives no long is -1 as well, and reported: a number that cannot be told is a
// failure, never 0 or a cut-off value. That is an integer a long cannot hold (a size of 2 GiB
// or more where long has 32 bits, as on Windows), or, from a "file" command a script
// redefined, an answer that is no integer at all.
long QueryLong(const char* command, const std::string& path) {
  CHostCommand eval(command);
  eval.AddArgument(path);
  if (!eval.Evaluate(true)) {
    return -1;
  }
  const std::string answer = eval.GetStringValue();
  long value = 0;
  if (!ParseLong(answer, value)) {
    const std::size_t sign = !answer.empty() && answer[0] == '-' ? 1 : 0;
    const bool bInteger =
        answer.size() > sign && answer.find_first_not_of("0123456789", sign) == std::string::npos;
    std::string message = "\"";
    message.append(command).append("\" of \"").append(path).append("\" answered \"");
    message.append(answer).append(bInteger ? "\", which a long cannot hold"
                                           : "\", which is no integer");
    CHexmor::SendMsg(NHexmor::eMsgError, message.c_str());
    return -1;
  }
  return value;
}

// `path` becomes the native form of `text`, or empty when there is none: after a failed
// "file native", a text the host cannot take included, reported once by it.
void NormalizeInto(CFilePath& path, const std::string& text) {
  if (!ToNativeForm(text, path)) {
    path.clear();
  }
}

}  // namespace

// --- Free functions -------------------------------------------------------------------------

bool ToNativeForm(const std::string& text, std::string& path) {
  return !text.empty() && EvaluateOnPath("file native", text, path);
}

std::string GetNativePath(std::string& path) {
  // The answer is made once and copied into the caller's variable, whose buffer is reused.
  std::string native;
  if (!ToNativeForm(path, native)) {
    return std::string();
  }
  path.assign(native);
  return native;
}

std::string GetExtension(const std::string& path) {
  return CFilePath(path).GetExtension();
}

CFilePath JoinPath(const CFilePath& base, const char* name) {
  return JoinPath(base, std::string(name != nullptr ? name : ""));
}

CFilePath JoinPath(const CFilePath& base, const std::string& name) {
  CFilePath joined(base);
  joined.Append(name);
  return joined;
}

// --- Construction and assignment ----------------------------------------------------------
// The base class's assign() sets the text without normalizing; CFilePath's own operator=
// normalizes, so members that set an intermediate value use assign().

CFilePath::CFilePath(const std::string& text) {
  NormalizeInto(*this, text);
}

CFilePath::CFilePath(const char* text, const char* extension)
    : std::string(text != nullptr ? text : "") {
  Normalize();
  if (extension != nullptr) {
    SetExtension(extension);
  }
}

CFilePath::CFilePath(const std::string& text, const std::string& extension) {
  NormalizeInto(*this, text);
  SetExtension(extension);
}

CFilePath& CFilePath::operator=(const CFilePath& other) {
  assign(other);
  Normalize();
  return *this;
}

CFilePath& CFilePath::operator=(const std::string& text) {
  NormalizeInto(*this, text);
  return *this;
}

CFilePath& CFilePath::operator=(const char* text) {
  assign(text != nullptr ? text : "");
  Normalize();
  return *this;
}

// --- Queries ------------------------------------------------------------------------------

std::string CFilePath::GetDirectory() const {
  std::string directory;
  if (!EvaluateOnPath("file dirname", *this, directory)) {
    return std::string();
  }
  // A bare name has no directory part; "file dirname" calls it ".".
  if (directory == ".") {
    directory.clear();
  }
  return InNativeForm(std::move(directory));
}

std::string CFilePath::GetTail() const {
  std::string tail;
  if (!EvaluateOnPath("file tail", *this, tail)) {
    return std::string();
  }
  return InNativeForm(std::move(tail));
}

std::string CFilePath::GetRoot() const {
  std::string root;
  if (!EvaluateOnPath("file root", *this, root)) {
    return std::string();
  }
  return InNativeForm(std::move(root));
}

std::string CFilePath::GetName() const {
  CHostCommand tail("file tail");
  tail.AddArgument(*this);
  if (!EvaluateReported(tail)) {
    return std::string();
  }
  // The evaluated tail object goes in whole, so "file root" applies to its value.
  CHostCommand root("file root");
  root.AddResultOf(tail);
  if (!EvaluateReported(root)) {
    return std::string();
  }
  return InNativeForm(root.GetStringValue());
}

std::string CFilePath::GetExtension() const {
  std::string extension;
  if (!EvaluateOnPath("file extension", *this, extension)) {
    return std::string();
  }
  return InNativeForm(std::move(extension));
}

std::string CFilePath::GetJoinedPath(const std::string& other) const {
  CHostCommand eval("file join");
  eval.AddArgument(*this);
  eval.AddArgument(other);
  if (!EvaluateReported(eval)) {
    return std::string();
  }
  return InNativeForm(eval.GetStringValue());
}

bool CFilePath::IsAbsolute() const {
  std::string type;
  if (!EvaluateOnPath("file pathtype", *this, type)) {
    return false;
  }
  // "relative" and "volumerelative" (a single leading backslash on Windows) are not absolute.
  return type == "absolute";
}

bool CFilePath::IsRelative() const {
  return !IsAbsolute();
}

bool CFilePath::Exists() const {
  return QueryBool("file exists", *this);
}

bool CFilePath::IsDirectory() const {
  return QueryBool("file isdirectory", *this);
}

bool CFilePath::IsFile() const {
  return QueryBool("file isfile", *this);
}

long CFilePath::GetSize() const {
  return QueryLong("file size", *this);
}

long CFilePath::GetModificationTime() const {
  return QueryLong("file mtime", *this);
}

// --- Edits --------------------------------------------------------------------------------

void CFilePath::Normalize() {
  // On failure the path ends up empty.
  NormalizeInto(*this, *this);
}

CFilePath& CFilePath::Append(const std::string& other) {
  CHostCommand eval("file join");
  eval.AddArgument(*this);
  // One leading separator is dropped so that "file join" does not take `other` for an
  // absolute path; a second one is kept and goes to the command.
  if (!other.empty() && (other[0] == '/' || other[0] == '\\')) {
    eval.AddArgument(other.substr(1));
  } else {
    eval.AddArgument(other);
  }
  if (!EvaluateReported(eval)) {
    return *this;
  }
  // Normalized from the joined value itself, handed on as the word of "file native": the same
  // text, but not copied out of the engine and back in again. An empty value comes back empty.
  CHostCommand native("file native");
  native.AddResultOf(eval);
  if (EvaluateReported(native)) {
    assign(native.GetStringValue());
  } else {
    clear();
  }
  return *this;
}

CFilePath& CFilePath::RemoveTail() {
  std::string directory;
  if (EvaluateOnPath("file dirname", *this, directory)) {
    // Unlike GetDirectory, a bare name's "." is kept.
    assign(directory);
    Normalize();
  }
  return *this;
}

void CFilePath::SetExtension(const std::string& extension) {
  std::string root;
  if (!EvaluateOnPath("file root", *this, root)) {
    return;
  }
  // "txt" and ".txt" give the same path; "" leaves the root alone.
  if (!extension.empty() && extension[0] != '.') {
    root += '.';
  }
  assign(root + extension);
  Normalize();
}

// The composite edits refuse a word the host cannot take, the path's own text or their
// argument, before their first step, so that they never stop half-way: a later step would
// otherwise hand on the neutral value of a refused one and leave a path to another object.

void CFilePath::ReplaceName(const std::string& name) {
  if (CHostCommand::ReportIfRefused({this, &name})) {
    return;
  }
  const std::string directory = GetDirectory();
  const std::string extension = GetExtension();
  *this = directory;
  Append(name);
  // The old extension replaces any that `name` brings; none removes it.
  SetExtension(extension);
}

void CFilePath::ReplaceTail(const std::string& tail) {
  if (CHostCommand::ReportIfRefused({this, &tail})) {
    return;
  }
  *this = GetDirectory();
  Append(tail);
}

void CFilePath::ReplaceDirectory(const std::string& directory) {
  if (CHostCommand::ReportIfRefused({this, &directory})) {
    return;
  }
  const std::string tail = GetTail();
  *this = directory;
  Append(tail);
}

CFilePath& CFilePath::InsertDirectory(const std::string& directory) {
  if (CHostCommand::ReportIfRefused({this, &directory})) {
    return *this;
  }
  const std::string tail = GetTail();
  RemoveTail();
  Append(directory);
  return Append(tail);
}

CFilePath& CFilePath::RemoveParentDirectory() {
  const std::string tail = GetTail();
  RemoveTail();
  RemoveTail();
  return Append(tail);
}
