/*
 * Ties a host, its working directory and two recordings to the life of one test. SetUp makes the
 * directory, then the host, and changes into the directory last; TearDown drops the host and
 * leaves the directory before deleting it. Broadcast messages arrive through a static pointer,
 * because the listener has no context argument, while traced commands arrive through the trace's
 * data pointer.
 */
#include "HostTest.h"

#include <tcl.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

CHostTest* CHostTest::s_pCurrent = nullptr;

namespace {

std::string MakeTempDirectory() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = base / ("hostTest-" + std::to_string(random()));
    std::error_code error;
    // False also when the name already exists, so another test's directory is never adopted; the
    // next attempt draws a new name.
    if (std::filesystem::create_directory(candidate, error)) {
      // Forward slashes on every system, so tests may append names with a plain "/".
      return std::filesystem::canonical(candidate).generic_string();
    }
  }
  return std::string();
}

// `data` is the fixture's m_Commands. The words are copied after substitution, in Tcl's internal
// UTF-8 form; TCL_OK lets the command run on.
int TraceCommand(void* data, Tcl_Interp*, int, const char*, Tcl_Command, int objc,
                 Tcl_Obj* const objv[]) {
  auto* commands = static_cast<std::vector<std::vector<std::string>>*>(data);
  std::vector<std::string> words;
  words.reserve(objc);
  for (int i = 0; i < objc; ++i) {
    int length = 0;
    const char* text = Tcl_GetStringFromObj(objv[i], &length);
    words.emplace_back(text, length);
  }
  commands->push_back(std::move(words));
  return TCL_OK;
}

}  // namespace

void CHostTest::SetUp() {
  m_TempDir = MakeTempDirectory();
  ASSERT_FALSE(m_TempDir.empty()) << "cannot create a temporary directory";
  m_PreviousDirectory = std::filesystem::current_path().string();
  m_pHost = std::make_unique<CHexmorHost>();
  s_pCurrent = this;
  CHexmor::RegisterListener(&CHostTest::RecordMessage, "test recorder", "", true);
  // The engine's working directory is the process's: both start in the test's directory.
  Tcl_Obj* directory = Tcl_NewStringObj(m_TempDir.c_str(), -1);
  // Tcl's file functions need a path object with at least one reference, and a new object has
  // none.
  Tcl_IncrRefCount(directory);
  ASSERT_EQ(Tcl_FSChdir(directory), 0) << "cannot change to " << m_TempDir;
  Tcl_DecrRefCount(directory);
}

void CHostTest::TearDown() {
  StopCommandTrace();
  // The trace is deleted first, while its interpreter lives; s_pCurrent is cleared afterwards, so
  // messages sent during the host's destruction still have a recorder.
  m_pHost.reset();
  s_pCurrent = nullptr;
  std::error_code error;
  std::filesystem::current_path(m_PreviousDirectory, error);
  if (!m_TempDir.empty()) {
    std::filesystem::remove_all(m_TempDir, error);
  }
}

void CHostTest::RecordMessage(NHexmor::TMsgType type, const char* text, const char*, const char*) {
  if (s_pCurrent != nullptr) {
    s_pCurrent->m_Messages.emplace_back(static_cast<int>(type), text ? text : "");
  }
}

std::vector<std::string> CHostTest::Errors() const {
  std::vector<std::string> errors;
  for (const auto& [type, text] : m_Messages) {
    if (type == NHexmor::eMsgError) {
      errors.push_back(text);
    }
  }
  return errors;
}

std::string CHostTest::Eval(const std::string& script) {
  std::string result;
  // EXPECT, not ASSERT, since ASSERT cannot be used in a function that returns a value.
  bool ok = m_pHost->Eval(script, &result);
  EXPECT_TRUE(ok) << "script failed: " << script << "\n" << result;
  return result;
}

std::string CHostTest::EvalError(const std::string& script) {
  std::string result;
  bool ok = m_pHost->Eval(script, &result);
  EXPECT_FALSE(ok) << "script should have failed: " << script << "\nresult: " << result;
  return result;
}

void CHostTest::StartCommandTrace() {
  if (m_pTrace == nullptr) {
    // Depth 0 sets no level limit. Without the flag allowing inline compilation, Tcl also reports
    // commands it would otherwise compile inline.
    m_pTrace = Tcl_CreateObjTrace(m_pHost->GetInterp(), 0, 0, TraceCommand, &m_Commands, nullptr);
  }
}

void CHostTest::StopCommandTrace() {
  // TearDown also runs after a SetUp that stopped early, when there is no host.
  if (m_pTrace != nullptr && m_pHost) {
    Tcl_DeleteTrace(m_pHost->GetInterp(), static_cast<Tcl_Trace>(m_pTrace));
  }
  m_pTrace = nullptr;
}

std::vector<std::vector<std::string>> CHostTest::CommandsNamed(const std::string& name) const {
  std::vector<std::vector<std::string>> found;
  for (const auto& words : m_Commands) {
    if (!words.empty() && words[0] == name) {
      found.push_back(words);
    }
  }
  return found;
}

std::vector<std::vector<std::string>> CHostTest::FileCommands(const std::string& subcommand) const {
  std::vector<std::vector<std::string>> found;
  for (const auto& words : CommandsNamed("file")) {
    // Matches the exact word: "exists" finds {"file", "exists", "a"}, while a bare "file" is
    // skipped.
    if (words.size() > 1 && words[1] == subcommand) {
      found.push_back(words);
    }
  }
  return found;
}

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // A failed ASSERT leaves only this function; the calling test runs on.
  ASSERT_TRUE(out.is_open()) << "cannot write " << path;
  out << contents;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}
