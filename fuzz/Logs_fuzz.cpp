// libFuzzer target for the two logs, driven as a script drives them: per input the Logging app
// starts afresh in a fresh host, and a sequence of steps decoded from the input runs, each a
// script command of the app or the host (Messaging::SendMsg of every kind, the gate
// Messaging::ShowMessageInLog, RegisterDebugLogListener, MoveLogs, GetLogFile, cd) or a change
// of the file system under the logs' feet (a log's file deleted, replaced, rotated or emptied,
// rotated and the renamed file then compressed and deleted, rotated with the new file taken up
// by another host's log at once, its directory removed or replaced by a file, a full disk).
// After every step a model checks:
//   - every message a log accepted since the last change that may lose text (a deletion, an
//     emptying) is in that log's files (its current file, and the ones a rotation renamed),
//     in order, once (what stood in a file that was compressed and deleted may come again once
//     more after it); nothing it did not accept is there;
//   - the file another host's live log took up is never written nor replaced;
//   - a move into a good directory succeeds and the log is then that directory's log file; a
//     move into a bad one fails and leaves both logs where they were; a log's name is absolute,
//     without "." or ".." elements;
//   - nothing but the logs' own files changed in the sandbox: a file at a log's final name
//     (which a move may replace) excepted.
// The same checks build without libFuzzer as a plain program that runs a corpus
// (SandboxCorpus.cpp), which is how they run in the suite and on Windows.

#include <tcl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "FuzzReport.h"
#include "Hexmor.h"
#include "HexmorHost.h"
#include "LoggingApp.h"

#if __has_include(<sys/resource.h>)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

namespace fs = std::filesystem;

namespace {

bool g_Windows = false;
fs::path g_Base;  // the folder of this run in the temporary folder
fs::path g_Root;  // the sandbox of one input, made anew for each
std::unique_ptr<CHexmorHost> g_pHost;
std::string g_Trail;  // the steps of this input so far, for the finding's report

[[noreturn]] void Fail(const std::string& what, const std::string& detail) {
  Finding("FAILED", what.c_str(), detail + "\n  after:" + g_Trail);
}

// ---- Reading the input ---------------------------------------------------------------------

class CInput {
 public:
  CInput(const std::uint8_t* bytes, std::size_t size) : m_pBytes(bytes), m_Size(size) {}
  bool AtEnd() const { return m_Position >= m_Size; }
  unsigned Next() const { return AtEnd() ? 0 : m_pBytes[m_Position]; }
  unsigned Pick(unsigned count) {
    return AtEnd() || count == 0 ? 0 : m_pBytes[m_Position++] % count;
  }

 private:
  const std::uint8_t* m_pBytes;
  std::size_t m_Size;
  std::size_t m_Position = 0;
};

// ---- The file system -----------------------------------------------------------------------

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Create(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

fs::file_status Status(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error);
}

// The final names of the two logs, which a move may replace when a stale file or link holds
// them; anything of the user's there is fair game.
bool IsFinalName(const fs::path& path) {
  const std::string name = path.filename().string();
  return name == "zorv.log" || name == "zorvdbg.log";
}

// ---- The model of one log ------------------------------------------------------------------

struct CLogModel {
  bool m_bLive = false;
  std::string m_Name;                // what GetLogFile answers
  std::vector<unsigned> m_Accepted;  // the tags of the messages it took, in order
  std::size_t m_Kept = 0;            // from here on none may be lost
  std::vector<fs::path> m_Rotated;   // its files that a rotation renamed
  unsigned m_Rotations = 0;          // rotations so far, which number the renamed files
  // Tags that lay only in a renamed file that went since: one a move replaced at the log's final
  // name (a file that no live log holds is a stale one there), or one whose directory was
  // removed. They may be gone.
  std::set<unsigned> m_Gone;
  // Tags that may stand twice: a compressing rotation deleted the file they were in after
  // copying it, and what the log wrote there since its last check is written again.
  std::set<unsigned> m_Twice;
  // From here on, after a compressing rotation deleted the file the log writes, its text is in
  // no file until the log's next check, which a move or a close makes.
  std::size_t m_Unchecked = SIZE_MAX;
  // Its file where the link its name went through led, while the log still has that name: it
  // writes that file on until it notices that the name left it.
  std::string m_NameLeft;
  fs::path m_FileLeft;
};

CLogModel g_Main;
CLogModel g_Debug;
unsigned g_NextTag = 0;
bool g_Gate = true;
// Entries the step may change: the logs' own names and their rotated files.
std::set<std::string> g_Own;
// Files of the user's put at a log's name (not a final name): the log must leave them alone.
std::set<std::string> g_UserAt;
// The files that another host's live log took up after a rotation, by name, with that log's
// descriptor, which holds the lock every live log holds on its file: no log may write them or
// put anything at their names while they are there.
std::map<std::string, int> g_Held;
const std::string kOtherHost = "another host's line\n";

// Takes up the file at `name` as another host's log does: opened, locked, written.
void HoldAsOtherHost(const fs::path& name) {
#if __has_include(<sys/resource.h>)
  const int fd = open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0)
    return;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      write(fd, kOtherHost.data(), kOtherHost.size()) != static_cast<ssize_t>(kOtherHost.size())) {
    close(fd);
    return;
  }
  g_Held[name.string()] = fd;
#else
  (void)name;
#endif
}

// Checks the files other hosts hold; one whose name the user removed is let go.
void CheckHeld() {
  for (auto it = g_Held.begin(); it != g_Held.end();) {
    if (!fs::exists(Status(it->first))) {
#if __has_include(<sys/resource.h>)
      close(it->second);
#endif
      it = g_Held.erase(it);
      continue;
    }
    const std::string text = ReadAll(it->first);
    if (text != kOtherHost)
      Fail("another host's live log", Quote(it->first) + " holds " + Quote(text.substr(0, 80)));
    ++it;
  }
}

void ReleaseHeld() {
#if __has_include(<sys/resource.h>)
  for (const auto& [name, fd] : g_Held)
    close(fd);
#endif
  g_Held.clear();
}

// The texts the host broadcast, for the reports of a log that went on under a new name.
std::vector<std::string> g_Broadcast;
std::size_t g_BroadcastRead = 0;

void RecordBroadcast(NHexmor::TMsgType, const char* text, const char*, const char*) {
  g_Broadcast.emplace_back(text == nullptr ? "" : text);
}

// The tags in a log's file: every "@N;" in it, in order (the logs' reports in between, and a
// tag cut by an emptying, are passed over).
std::vector<unsigned> TagsIn(const std::string& text) {
  std::vector<unsigned> tags;
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
    std::size_t end = at + 1;
    unsigned value = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - at < 9) {
      value = value * 10 + static_cast<unsigned>(text[end] - '0');
      ++end;
    }
    if (end > at + 1 && end < text.size() && text[end] == ';')
      tags.push_back(value);
  }
  return tags;
}

std::string Names(const std::vector<unsigned>& tags) {
  std::string text;
  for (unsigned tag : tags)
    text += " @" + std::to_string(tag) + ";";
  return text;
}

// Checks a log's files against what it accepted. A file deleted under a running log is not
// there until the log notices (at its next check); once the log is closed (`bClosed`) it must be.
// A file replaced under it is the user's: the log writes on in its own until it notices, and
// then, closing or not, under a name of its own. A log whose file was renamed with nothing left
// at its name writes on in the renamed file a while: closed meanwhile, it has no file at its
// name, and what it accepted is in the renamed one.
void CheckLog(const char* which, const CLogModel& model, bool bClosed = false) {
  std::error_code error;
  if (g_UserAt.count(model.m_Name) != 0)
    return;
  const bool bHasFile = fs::is_regular_file(model.m_Name, error);
  if (!bHasFile && !bClosed)
    return;
  // The files a rotation renamed, then the current one, read one after the other as a reader
  // of a rotated log reads them: a message the disk took only in part just before a rotation
  // goes on in the new file.
  std::string text;
  for (const fs::path& rotated : model.m_Rotated)
    text += ReadAll(rotated);
  if (bHasFile)
    text += ReadAll(model.m_Name);
  const std::vector<std::vector<unsigned>> files{TagsIn(text)};
  std::map<unsigned, std::size_t> position;  // tag => its place in what the log accepted
  for (std::size_t i = 0; i < model.m_Accepted.size(); ++i)
    position[model.m_Accepted[i]] = i;
  std::set<unsigned> seen;
  for (const std::vector<unsigned>& tags : files) {
    std::size_t last = 0;
    for (std::size_t i = 0; i < tags.size(); ++i) {
      const auto found = position.find(tags[i]);
      if (found == position.end())
        Fail(which, "holds @" + std::to_string(tags[i]) + "; which it never accepted:" +
                        Names(tags) + "; accepted:" + Names(model.m_Accepted));
      if (!seen.insert(tags[i]).second) {
        if (model.m_Twice.count(tags[i]) != 0)
          continue;
        Fail(which, "holds @" + std::to_string(tags[i]) + "; twice:" + Names(tags));
      }
      if (i > 0 && found->second < last)
        Fail(which, "out of order:" + Names(tags));
      last = found->second;
    }
  }
  for (std::size_t i = model.m_Kept; i < model.m_Accepted.size(); ++i) {
    if (!bClosed && i >= model.m_Unchecked)
      break;
    if (seen.count(model.m_Accepted[i]) == 0 && model.m_Gone.count(model.m_Accepted[i]) == 0) {
      std::string held;
      for (const std::vector<unsigned>& tags : files)
        held += " [" + Names(tags) + " ]";
      Fail(which, "lost @" + std::to_string(model.m_Accepted[i]) + "; in " + Quote(model.m_Name) +
                      ": holds" + held + "; accepted:" + Names(model.m_Accepted));
    }
  }
}

// ---- The app and its host ------------------------------------------------------------------

std::string Eval(const std::string& script, bool* ok = nullptr) {
  std::string result;
  const bool done = g_pHost->Eval(script, &result);
  if (ok != nullptr)
    *ok = done;
  else if (!done)
    Fail(script, result);
  return result;
}

// Braces make a Tcl word of a name from the sandbox (no brace in them), written with forward
// slashes, which the engine takes on every system (a backslash before the closing brace would
// escape it).
std::string Word(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return "{" + text + "}";
}

// What a host does when it unloads the app, by hand: the app's exit keeps the module's state,
// so the logs and the callback object are deleted here (the latter removes the temporary files
// that were never moved), while their files still lie where they were; then the host goes.
void StopApp() {
  ReleaseHeld();
  if (g_pHost)
    g_pHost->Eval("cd " + Word(g_Base.string()));
  for (CLogFile** log : {&g_pMainLog, &g_pDebugLog}) {
    delete *log;
    *log = nullptr;
  }
  delete g_pCallBack;
  g_pCallBack = nullptr;
  g_pHost.reset();
}

// A fresh host that loads the app: the module's entry runs.
void StartApp() {
  g_pHost = std::make_unique<CHexmorHost>();
  // The logs' temporary files go into the sandbox, as every runtime looks the folder up.
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
    const std::string setting = std::string(name) + "=" + (g_Root / "tmp").string();
    Tcl_PutEnv(setting.c_str());
  }
  if (InitApp() != 1)
    Fail("InitApp", "the app did not start");
  g_Broadcast.clear();
  g_BroadcastRead = 0;
  CHexmor::RegisterListener(RecordBroadcast, "fuzz", "", true);
}

// Every entry under the sandbox but the logs' own files and what lies at a final name: its
// kind and content (a link's target).
// The name with its directory's links resolved, the last element kept as it is: a log moved
// through a link to a directory has its files named through the link, while a walk of the
// sandbox meets them in the directory itself.
std::string Resolved(const fs::path& name) {
  std::error_code error;
  const fs::path directory = fs::weakly_canonical(name.parent_path(), error);
  return error ? name.string() : (directory / name.filename()).string();
}

// Whether `path` is one of `names`, however a directory on the way is spelled.
bool NamedIn(const std::set<std::string>& names, const fs::path& path) {
  if (names.count(path.string()) != 0)
    return true;
  const std::string resolved = Resolved(path);
  for (const std::string& name : names) {
    if (Resolved(name) == resolved)
      return true;
  }
  return false;
}

// Marks `name` as a log's own file, also under the name it has with the links on its way
// resolved now: a link it went through may be replaced later.
void TakeAsOwn(const fs::path& name) {
  g_Own.insert(name.string());
  g_Own.insert(Resolved(name));
}

std::map<std::string, std::string> UserEntries() {
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(g_Root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    const fs::file_status status = Status(path);
    if (IsFinalName(path) && !fs::is_directory(status))
      continue;
    // The app's temporary files, among them a log made anew while it closed, which no
    // GetLogFile names.
    if (path.parent_path() == g_Root / "tmp" && path.filename().string().rfind("zorvkit", 0) == 0)
      continue;
    if (NamedIn(g_Own, path) && !NamedIn(g_UserAt, path))
      continue;
    if (fs::is_symlink(status)) {
      std::error_code ignored;
      entries[path.string()] = "link to " + fs::read_symlink(path, ignored).string();
    } else if (fs::is_directory(status)) {
      entries[path.string()] = "directory";
    } else if (fs::is_regular_file(status)) {
      entries[path.string()] = "file: " + ReadAll(path);
    } else {
      entries[path.string()] = "other";
    }
  }
  return entries;
}

// A log whose file vanished says where it goes on ("Log file \"OLD\" vanished; logging goes on
// in \"NEW\""): the one way to learn where a log closed at that moment left its last text.
void FollowReports() {
  const std::string marker = "logging goes on in \"";
  for (; g_BroadcastRead < g_Broadcast.size(); ++g_BroadcastRead) {
    const std::string& text = g_Broadcast[g_BroadcastRead];
    const std::size_t at = text.find(marker);
    if (text.rfind("Log file \"", 0) != 0 || at == std::string::npos)
      continue;
    const std::string old = text.substr(10, text.find('"', 10) - 10);
    const std::size_t from = at + marker.size();
    const std::string name = text.substr(from, text.find('"', from) - from);
    for (CLogModel* model : {&g_Main, &g_Debug}) {
      if (model->m_Name == old) {
        model->m_Name = name;
        TakeAsOwn(name);
      }
    }
  }
}

void LearnNames() {
  FollowReports();
  for (CLogModel* model : {&g_Main, &g_Debug}) {
    const std::string name = Eval(model == &g_Main ? "GetLogFile" : "GetLogFile -debug");
    model->m_bLive = !name.empty();
    if (name.empty())
      continue;
    model->m_Name = name;
    TakeAsOwn(name);
  }
}

// ---- The steps -----------------------------------------------------------------------------

enum TStep {
  eSendMain,          // a type of both logs or of the main log
  eSendDebug,         // type 5: the debug log alone
  eSendNeither,       // a type neither log takes
  eGate,              // the gate opens or closes
  eStartDebug,        // RegisterDebugLogListener
  eMove,              // MoveLogs into one of the sandbox's places
  eMoveOwnOtherwise,  // MoveLogs into the main log's own directory, spelled otherwise
  eUpAfterCd,         // cd into a directory, MoveLogs ..
  eDelete,            // a log's file deleted
  eReplace,           // a log's file replaced by a file of the user's
  eRotate,            // a log's file renamed and an empty one made at its name
  eShrink,            // a log's file emptied or cut in place
  eDirectoryGone,     // the main log's directory removed or replaced by a file
  eCd,                // cd to one of the good directories
  eFullDisk,          // the file-size limit for two messages
  eClose,             // type 16
  eStepCount,
  // Not picked by its number but by the rotation's step byte with its four top bits set, so
  // that the other steps' bytes keep their meaning: a log's file renamed, an empty one made at
  // its name, and the renamed one copied aside and deleted (a rotation that compresses).
  eCompress,
  // The same with the byte's top three bits set but not the fourth: a rotation whose new empty
  // file another host's log takes up before this log notices.
  eTakenUp
};

void Send(int type) {
  const unsigned tag = g_NextTag++;
  const std::string text = "@" + std::to_string(tag) + ";";
  g_Trail += " send(" + std::to_string(type) + ")" + text;
  // Which logs take the message: the main log the types 0-4, 7 and 8 while its gate says yes,
  // the debug log the same and 5, whatever the gate.
  const bool bMainType = type <= 4 || type == 7 || type == 8;
  const bool bDebugType = bMainType || type == 5;
  if (g_Main.m_bLive && bMainType && g_Gate)
    g_Main.m_Accepted.push_back(tag);
  if (g_Debug.m_bLive && bDebugType)
    g_Debug.m_Accepted.push_back(tag);
  Eval("Messaging::SendMsg " + std::to_string(type) + " " + Word(text));
}

// What a move into a place must answer: success, failure, or either.
enum TKind { eGood, eBad, eEither };

// A good directory: there, a directory, with nothing at the final names but stale files.
bool IsGood(const fs::path& directory) {
  std::error_code error;
  if (!fs::is_directory(directory, error))
    return false;
  for (const char* name : {"zorv.log", "zorvdbg.log"}) {
    if (g_Held.count((directory / name).string()) != 0)
      return false;
    const fs::file_status status = Status(directory / name);
    if (fs::exists(status) && !fs::is_regular_file(status))
      return false;
  }
  return true;
}

// A log's final name in `directory`.
fs::path FinalIn(const fs::path& directory, const CLogModel* model) {
  return directory / (model == &g_Main ? "zorv.log" : "zorvdbg.log");
}

// Whether two names are one file, or one name, however a directory on the way is spelled.
bool SameFile(const fs::path& one, const fs::path& other) {
  std::error_code error;
  return Resolved(one) == Resolved(other) || fs::equivalent(one, other, error);
}

// After a MoveLogs into `directory` (absolute, "" for none): a good directory takes both live
// logs under their final names; a bad one leaves them where they were.
void CheckMove(const fs::path& directory, bool ok, const std::string& result,
               const std::string& mainBefore, const std::string& debugBefore, TKind kind) {
  const bool bGood = kind == eGood;
  LearnNames();
  for (const CLogModel* model : {&g_Main, &g_Debug}) {
    if (!model->m_bLive)
      continue;
    // A log that writes on in the file its name's link led to, not having noticed yet that the
    // name left it, already lies in that file's directory: a move there puts nothing anywhere
    // and keeps the name, which the log's next check then finds gone.
    const std::string& before = model == &g_Main ? mainBefore : debugBefore;
    if (bGood && ok && model->m_Name == before && model->m_Name == model->m_NameLeft &&
        SameFile(model->m_FileLeft, FinalIn(directory, model)))
      continue;
    const fs::path name(model->m_Name);
    if (!name.is_absolute())
      Fail("MoveLogs", "a relative name " + Quote(model->m_Name));
    for (const fs::path& element : name.relative_path()) {
      if (element == "." || element == "..")
        Fail("MoveLogs", "a name with " + Quote(element.string()) + ": " + Quote(model->m_Name));
    }
    if (bGood) {
      std::error_code error;
      // The file itself may be gone (deleted, and not yet noticed: a move into the log's own
      // directory does not look): its directory and name say where the log is.
      if (!ok || name.filename() != FinalIn(directory, model).filename() ||
          !fs::equivalent(name.parent_path(), directory, error))
        Fail("MoveLogs", "a good directory " + Quote(directory.string()) +
                             " refused: " + Quote(result) + "; the log is " + Quote(model->m_Name));
    }
  }
  if (kind == eBad && ok && (g_Main.m_Name != mainBefore || g_Debug.m_Name != debugBefore))
    Fail("MoveLogs", "a bad directory " + Quote(directory.string()) + " answered success");
}

void RunMove(const fs::path& directory, const std::string& word, TKind kind) {
  const std::string mainBefore = g_Main.m_Name;
  const std::string debugBefore = g_Debug.m_Name;
  g_Trail += " MoveLogs " + Word(word);
  // What the logs' renamed files hold now: a move may replace one that lies at its final name.
  std::map<const CLogModel*, std::vector<std::vector<unsigned>>> held;
  for (const CLogModel* model : {&g_Main, &g_Debug}) {
    for (const fs::path& rotated : model->m_Rotated)
      held[model].push_back(TagsIn(ReadAll(rotated)));
  }
  bool ok = false;
  const std::string result = Eval("MoveLogs " + Word(word), &ok);
  CheckMove(directory, ok, result, mainBefore, debugBefore, kind);
  // A move that succeeded checked each log's file first (but one that found it in its place: a
  // file a compressing rotation deleted is not).
  if (ok)
    g_Main.m_Unchecked = g_Debug.m_Unchecked = SIZE_MAX;
  // A renamed file at the name the log has now was replaced by the move (or made anew there):
  // it is the log's current file, read as such, and what it held may be gone.
  for (CLogModel* model : {&g_Main, &g_Debug}) {
    if (!model->m_bLive)
      continue;
    std::vector<fs::path> kept;
    for (std::size_t i = 0; i < model->m_Rotated.size(); ++i) {
      if (!SameFile(model->m_Rotated[i], model->m_Name)) {
        kept.push_back(model->m_Rotated[i]);
        continue;
      }
      g_Trail += " (replaced " + model->m_Rotated[i].filename().string() + ")";
      model->m_Gone.insert(held[model][i].begin(), held[model][i].end());
    }
    model->m_Rotated.swap(kept);
  }
}

CLogModel* PickLog(CInput& input) {
  CLogModel* model = g_Debug.m_bLive && input.Pick(2) == 1 ? &g_Debug : &g_Main;
  return model->m_bLive ? model : nullptr;
}

// The places a move may be given, relative to the sandbox: good directories, a link to one, a
// stale file at the final names, a directory without write permission (which a process of the
// system's administrator writes all the same: either answer is right), and bad ones (missing,
// a file, under a file, a folder or a pipe at the final names, the empty word).
struct CPlace {
  const char* m_Text;
  TKind m_Kind;
  bool m_bPosixOnly;
};
const CPlace kPlaces[] = {
    {"a", eGood, false},    {"b", eGood, false},        {"stale", eGood, false},
    {"link", eGood, true},  {"ro", eEither, true},      {"missing", eBad, false},
    {"plain", eBad, false}, {"plain/sub", eBad, false}, {"folder", eBad, false},
    {"fifo", eBad, true},   {"", eBad, false},
};

void RunStep(CInput& input, TStep step) {
  std::error_code error;
  const auto parent = [](const std::string& name) { return fs::path(name).parent_path(); };
  switch (step) {
    case eSendMain: {
      static const int kTypes[] = {0, 1, 2, 3, 4, 7, 8};
      Send(kTypes[input.Pick(7)]);
      break;
    }
    case eSendDebug:
      Send(5);
      break;
    case eSendNeither: {
      static const int kTypes[] = {6, 9, 15, 17};
      Send(kTypes[input.Pick(4)]);
      break;
    }
    case eGate:
      g_Gate = !g_Gate;
      g_Trail += g_Gate ? " gate-open" : " gate-closed";
      Eval(std::string("set ::fuzzGate ") + (g_Gate ? "1" : "0"));
      break;
    case eStartDebug:
      g_Trail += " RegisterDebugLogListener";
      Eval("RegisterDebugLogListener");
      FollowReports();
      if (g_Debug.m_bLive)
        CheckLog("the debug log closed by a new one", g_Debug, true);
      // A running debug log is closed and stays on disk complete; the new one starts empty.
      g_Debug = CLogModel();
      LearnNames();
      break;
    case eMove: {
      const CPlace& place = kPlaces[input.Pick(std::size(kPlaces))];
      if (place.m_bPosixOnly && g_Windows)
        break;
      const std::string text = place.m_Text;
      const fs::path directory = text.empty() ? fs::path() : g_Root / text;
      std::string word = text.empty() ? text : directory.string();
      if (!text.empty() && input.Pick(2) == 0) {
        // Relative to the working directory: "../b" from "a", "." for the directory itself.
        const std::string relative = directory.lexically_relative(fs::current_path(error)).string();
        if (!relative.empty())
          word = relative;
      }
      RunMove(directory, word,
              place.m_Kind == eGood ? (IsGood(directory) ? eGood : eEither) : place.m_Kind);
      break;
    }
    case eMoveOwnOtherwise: {
      if (!g_Main.m_bLive || parent(g_Main.m_Name) == g_Root / "tmp")
        break;
      const fs::path own = parent(g_Main.m_Name);
      const unsigned form = input.Pick(g_Windows ? 2 : 3);
      const std::string word = form == 0   ? (own / ".").string()
                               : form == 1 ? (own / ".." / own.filename()).string()
                                           : (g_Root / "link").string();
      if (form == 2 && !fs::equivalent(g_Root / "link", own, error))
        break;
      RunMove(own, word, IsGood(own) ? eGood : eEither);
      break;
    }
    case eUpAfterCd: {
      const fs::path down = g_Root / (input.Pick(2) == 0 ? "a" : "b");
      g_Trail += " cd " + down.string();
      Eval("cd " + Word(down.string()));
      RunMove(g_Root, "..", IsGood(g_Root) ? eGood : eEither);
      break;
    }
    case eDelete:
    case eReplace:
    case eRotate:
    case eShrink:
    case eCompress:
    case eTakenUp: {
      CLogModel* model = PickLog(input);
      if (model == nullptr || !fs::is_regular_file(model->m_Name, error) ||
          g_Held.count(model->m_Name) != 0)
        break;
      const fs::path name = model->m_Name;
      if (step == eRotate || step == eCompress || step == eTakenUp) {
        if (g_Windows)
          break;
        const fs::path rotated = name.string() + "." + std::to_string(model->m_Rotations + 1);
        if (fs::exists(Status(rotated)))
          break;
        g_Trail += step == eRotate     ? " rotate("
                   : step == eCompress ? " compress("
                                       : " rotate-taken-up(";
        g_Trail += name.filename().string() + ")";
        fs::rename(name, rotated, error);
        if (error)
          break;
        Create(name, "");
        if (step == eTakenUp)
          HoldAsOtherHost(name);
        if (step == eCompress) {
          const fs::path packed = rotated.string() + ".gz";
          const std::string text = ReadAll(rotated);
          Create(packed, text);
          fs::remove(rotated, error);
          ++model->m_Rotations;
          model->m_Rotated.push_back(Resolved(packed));
          TakeAsOwn(packed);
          for (unsigned tag : TagsIn(text))
            model->m_Twice.insert(tag);
          model->m_Unchecked = std::min(model->m_Unchecked, model->m_Accepted.size());
          break;
        }
        // Under the name it has now, links resolved: a link on its way may be swapped later.
        ++model->m_Rotations;
        model->m_Rotated.push_back(Resolved(rotated));
        TakeAsOwn(rotated);
        break;
      }
      if (step == eShrink) {
        const std::uintmax_t size = fs::file_size(name, error);
        const std::uintmax_t kept = input.Pick(2) == 0 ? 0 : size / 2;
        g_Trail += " shrink(" + name.filename().string() + ", " + std::to_string(kept) + ")";
        fs::resize_file(name, kept, error);
      } else {
        g_Trail += step == eDelete ? " delete(" : " replace(";
        g_Trail += name.filename().string() + ")";
        if (!fs::remove(name, error))
          break;
        if (step == eReplace) {
          Create(name, "the user's own file");
          g_UserAt.insert(name.string());
        }
      }
      // What was in the file may be lost now; what comes later may not.
      model->m_Kept = model->m_Accepted.size();
      break;
    }
    case eDirectoryGone: {
      if (g_Windows || !g_Main.m_bLive || parent(g_Main.m_Name) == g_Root / "tmp")
        break;
      const fs::path directory = parent(g_Main.m_Name);
      if (directory == g_Root)
        break;
      const bool bReplace = input.Pick(2) == 0;
      g_Trail += bReplace ? " replace-directory(" : " remove-directory(";
      g_Trail += directory.string() + ")";
      if (fs::equivalent(directory, fs::current_path(error), error))
        Eval("cd " + Word(g_Root.string()));
      // A link the log's name went through goes alone: the log's file stays where the link led,
      // with all it holds, like a file a rotation renamed. A directory goes with what it held.
      const bool bLink = fs::is_symlink(directory, error);
      for (CLogModel* model : {&g_Main, &g_Debug}) {
        if (!bLink) {
          // Its renamed files in the directory go with it.
          const fs::path resolved = fs::weakly_canonical(directory, error);
          std::vector<fs::path> kept;
          for (const fs::path& rotated : model->m_Rotated) {
            if (rotated.parent_path() != resolved) {
              kept.push_back(rotated);
              continue;
            }
            for (unsigned tag : TagsIn(ReadAll(rotated)))
              model->m_Gone.insert(tag);
          }
          model->m_Rotated.swap(kept);
        }
        if (!model->m_bLive || parent(model->m_Name) != directory)
          continue;
        if (bLink) {
          model->m_FileLeft = Resolved(model->m_Name);
          model->m_NameLeft = model->m_Name;
          model->m_Rotated.push_back(model->m_FileLeft);
        } else {
          model->m_Kept = model->m_Accepted.size();
        }
      }
      fs::remove_all(directory, error);
      if (bReplace)
        Create(directory, "in the directory's place");
      break;
    }
    case eCd: {
      static const char* const kPlaces[] = {"", "a", "b"};
      const fs::path place = g_Root / kPlaces[input.Pick(3)];
      if (!fs::is_directory(place, error))
        break;
      g_Trail += " cd " + place.string();
      Eval("cd " + Word(place.string()));
      break;
    }
    case eFullDisk: {
#if __has_include(<sys/resource.h>)
      if (!g_Main.m_bLive)
        break;
      const std::uintmax_t size = fs::file_size(g_Main.m_Name, error);
      g_Trail += " full-disk";
      rlimit saved{};
      getrlimit(RLIMIT_FSIZE, &saved);
      void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit = saved;
      limit.rlim_cur = static_cast<rlim_t>((error ? 0 : size) + input.Pick(6));
      setrlimit(RLIMIT_FSIZE, &limit);
      Send(1);
      Send(5);
      setrlimit(RLIMIT_FSIZE, &saved);
      std::signal(SIGXFSZ, previous);
      // What the disk did not take is written with the next message.
      Send(1);
#endif
      break;
    }
    case eClose:
      g_Trail += " close";
      Eval("Messaging::SendMsg 16 {}");
      FollowReports();
      for (CLogModel* model : {&g_Main, &g_Debug}) {
        if (model->m_bLive)
          CheckLog(model == &g_Main ? "the closed main log" : "the closed debug log", *model, true);
        model->m_bLive = false;
      }
      break;
    case eStepCount:
      break;
  }
}

// Makes the sandbox of one input: the logs' temporary folder, good directories with a file of
// the user's, a link to one, a stale file at the final names, and the bad places.
void LayOut() {
  std::error_code error;
  fs::current_path(g_Base, error);
  fs::remove_all(g_Root, error);
  fs::create_directory(g_Root);
  for (const char* directory :
       {"tmp", "a", "b", "stale", "ro", "folder/zorv.log", "folder/zorvdbg.log", "fifo"}) {
    fs::create_directories(g_Root / directory);
  }
  Create(g_Root / "a/user.txt", "a");
  Create(g_Root / "b/user.txt", "b");
  Create(g_Root / "stale/zorv.log", "a stale log");
  Create(g_Root / "folder/zorv.log/mine.txt", "the user's");
  Create(g_Root / "plain", "a plain file");
  if (!g_Windows) {
    fs::create_directory_symlink("a", g_Root / "link", error);
#if __has_include(<sys/resource.h>)
    mkfifo((g_Root / "fifo/zorv.log").c_str(), 0600);
    mkfifo((g_Root / "fifo/zorvdbg.log").c_str(), 0600);
    chmod((g_Root / "ro").c_str(), 0555);
#endif
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_Windows = fs::path::preferred_separator == '\\';
  const fs::path temp = fs::canonical(fs::temp_directory_path());
  std::error_code error;
  for (unsigned attempt = 0;; ++attempt) {
    g_Base = temp / ("logs-fuzz-" + std::to_string(std::rand()) + "-" + std::to_string(attempt));
    if (fs::create_directory(g_Base, error))
      break;
  }
  g_Root = g_Base / "sandbox";
  std::atexit([] {
    StopApp();
    std::error_code ignored;
    fs::current_path(g_Base.parent_path(), ignored);
    fs::remove_all(g_Base, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  CInput input(bytes, size);
  StopApp();
  LayOut();
  StartApp();
  Eval("cd " + Word(g_Root.string()));
  Eval("set ::fuzzGate 1; proc ::Messaging::ShowMessageInLog {} {return $::fuzzGate}");
  g_Main = CLogModel();
  g_Debug = CLogModel();
  g_NextTag = 0;
  g_Gate = true;
  g_Own.clear();
  g_UserAt.clear();
  g_Trail.clear();
  LearnNames();
  if (!g_Main.m_bLive)
    Fail("InitApp", "no main log");

  for (unsigned count = 0; count < 24 && !input.AtEnd(); ++count) {
    const unsigned top = input.Next();
    TStep step = static_cast<TStep>(input.Pick(eStepCount));
    if (step == eRotate && top >= 0xF0)
      step = eCompress;
    else if (step == eRotate && top >= 0xE0)
      step = eTakenUp;
    const std::map<std::string, std::string> before = UserEntries();
    RunStep(input, step);
    LearnNames();
    // What the step itself changed, and what lies at a name a log had, is the step's.
    std::map<std::string, std::string> after = UserEntries();
    std::map<std::string, std::string> expected = before;
    if ((step >= eDelete && step <= eDirectoryGone) || step >= eCompress) {
      expected = after;  // the step's own change of the file system
    }
    if (after != expected) {
      std::string detail;
      for (const auto& [name, what] : after) {
        const auto was = expected.find(name);
        if (was == expected.end() || was->second != what)
          detail += " " + Quote(name) + " is " + Quote(what.substr(0, 60));
      }
      for (const auto& [name, what] : expected) {
        if (after.count(name) == 0)
          detail += " " + Quote(name) + " is gone";
      }
      Fail("something not the logs' own changed", detail);
    }
    for (CLogModel* model : {&g_Main, &g_Debug}) {
      if (model->m_bLive)
        CheckLog(model == &g_Main ? "the main log" : "the debug log", *model);
    }
    CheckHeld();
    // The good directories come back, so that moves into them can succeed again.
    for (const char* name : {"a", "b"}) {
      std::error_code error;
      if (!fs::is_directory(g_Root / name, error)) {
        fs::remove(g_Root / name, error);
        fs::create_directory(g_Root / name, error);
      }
    }
  }
  return 0;
}
