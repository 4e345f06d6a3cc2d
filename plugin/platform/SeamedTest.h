// The fixture of the log layer's tests that set its seams: every seam unset again when a test
// ends, however it ends, and the helpers those tests share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "LogOs.h"
#include "LogOsSeams.h"
#include "ScratchTest.h"

class CSeamedTest : public CScratchTest {
 protected:
  void TearDown() override {
    NLogOs::NSeams::ResetAll();
    CScratchTest::TearDown();
  }

  // A log file made at `name` holding `text`, its handle open (and so marked live).
  static NLogOs::TFileHandle MakeLog(const std::string& name, const std::string& text) {
    NLogOs::TFileHandle handle = NLogOs::kNoFile;
    EXPECT_TRUE(NLogOs::CreateLogFile(name, handle)) << name;
    std::string reason;
    NLogOs::WriteToFile(handle, text.data(), text.size(), reason);
    return handle;
  }

  // The entries of the test's directory, by name.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_Dir)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};
