// A GoogleTest fixture for tests of the operating-system layers, which run without a host:
// each test gets a directory of its own under the system's directory for temporary files,
// removed with its contents afterwards, and plain helpers to write and read files whole.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

namespace NScratch {

// Windows is the one system whose preferred separator is the backslash.
inline constexpr bool kWindows = std::filesystem::path::preferred_separator == '\\';

inline void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
  ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace NScratch

class CScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    m_Dir = std::filesystem::temp_directory_path() /
            ("scratch_test_" + std::to_string(random()) + std::to_string(random()));
    ASSERT_TRUE(std::filesystem::create_directory(m_Dir)) << m_Dir;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(m_Dir, ignored);
  }
  // `name` in the test's own directory.
  std::string Path(const std::string& name) const { return (m_Dir / name).string(); }

  std::filesystem::path m_Dir;
};
