// A GoogleTest fixture for code that runs inside the host: each test gets its own host (a
// fresh Tcl interpreter with the host commands), its own temporary directory, a record of
// every message the host broadcasts, and, on request, a record of the commands evaluated.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Hexmor.h"
#include "HexmorHost.h"

class CHostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  CHexmorHost& Host() { return *m_pHost; }
  // A directory made for this test alone, removed with everything in it afterwards. The host's
  // working directory is set to it for the test.
  const std::string& TempDir() const { return m_TempDir; }
  // TempDir() joined with `name` by a plain "/".
  std::string TempPath(const std::string& name) const { return m_TempDir + "/" + name; }

  // Every message broadcast since the test started (or since ClearMessages): type and text.
  std::vector<std::pair<int, std::string>> m_Messages;
  // The texts of the error messages (type 2) among them.
  std::vector<std::string> Errors() const;
  void ClearMessages() { m_Messages.clear(); }

  // Evaluates `script` at global level; a failure fails the test. Returns the result text.
  std::string Eval(const std::string& script);
  // Evaluates `script`, expecting it to fail; returns the error text.
  std::string EvalError(const std::string& script);

  // From now on records the words of every command the interpreter runs, at any level.
  void StartCommandTrace();
  void StopCommandTrace();
  // The recorded commands, each as its list of words.
  std::vector<std::vector<std::string>> m_Commands;
  // The recorded commands whose first word is `name`.
  std::vector<std::vector<std::string>> CommandsNamed(const std::string& name) const;
  // The recorded "file SUBCOMMAND ..." commands.
  std::vector<std::vector<std::string>> FileCommands(const std::string& subcommand) const;

 private:
  static void RecordMessage(NHexmor::TMsgType type, const char* text, const char*, const char*);
  static CHostTest* s_pCurrent;

  std::unique_ptr<CHexmorHost> m_pHost;
  std::string m_TempDir;
  std::string m_PreviousDirectory;
  void* m_pTrace = nullptr;
};

// Writes `contents` to the file `path`, creating or truncating it; fails the test on error.
void WriteFile(const std::string& path, const std::string& contents);
// The whole content of the file `path`; "" when it cannot be read.
std::string ReadFile(const std::string& path);
