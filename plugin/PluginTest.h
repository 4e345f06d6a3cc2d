// A fixture for the Logging app's tests: a host of its own (CHostTest) plus control over the
// directory in which the app asks for temporary names, restored after the test.
#pragma once

#include <tcl.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "HostTest.h"

class CPluginTest : public CHostTest {
 protected:
  void SetUp() override {
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
      const char* value = std::getenv(name);
      m_SavedEnvironment.emplace_back(name,
                                      value ? std::optional<std::string>(value) : std::nullopt);
    }
    CHostTest::SetUp();
    m_TmpDir = TempPath("tmp");
    std::filesystem::create_directory(m_TmpDir);
    SetTempDirectory(m_TmpDir);
  }

  void TearDown() override {
    // Through the interpreter's env array, which can also unset a variable.
    Tcl_Interp* interp = Host().GetInterp();
    for (const auto& [name, value] : m_SavedEnvironment) {
      if (value) {
        Tcl_SetVar2(interp, "env", name.c_str(), value->c_str(), TCL_GLOBAL_ONLY);
      } else {
        // Reading the element first brings it into the array from the process environment.
        Tcl_GetVar2(interp, "env", name.c_str(), TCL_GLOBAL_ONLY);
        Tcl_UnsetVar2(interp, "env", name.c_str(), TCL_GLOBAL_ONLY);
      }
    }
    CHostTest::TearDown();
  }

  // The directory for temporary files, as every runtime looks it up.
  void SetTempDirectory(const std::string& directory) {
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
      Tcl_PutEnv((std::string(name) + "=" + directory).c_str());
    }
  }

  static bool IsWindows() { return std::filesystem::path::preferred_separator == '\\'; }

  std::string m_TmpDir;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> m_SavedEnvironment;
};
