// Written-form helpers: short names, UNC test, forward slashes, sanitized names and the
// extension comparison. The system calls behind short names and the UNC test live in the
// per-OS layer.

#include "PathNaming.h"

#include <algorithm>
#include <array>

#include "FilePath.h"
#include "Hexmor.h"
#include "Platform.h"
#include "StringCompare.h"

namespace {

// The short-path setting, read from the host once per module lifetime.
bool s_bShortPathSettingRead = false;
bool s_bNeverUseShortPaths = false;

// The buffer the system's short form must fit, terminator included.
constexpr unsigned kShortPathBufferSize = 260;

// Which bytes SanitizeName replaces: blank, '!', '#' to '.', '<' to '@', '^', '`' and '~'.
constexpr std::array<bool, 256> MakeSanitizedSet() {
  std::array<bool, 256> set{};
  set[0x20] = true;
  set[0x21] = true;
  for (int code = 0x23; code <= 0x2E; ++code) {
    set[code] = true;
  }
  for (int code = 0x3C; code <= 0x40; ++code) {
    set[code] = true;
  }
  set[0x5E] = true;
  set[0x60] = true;
  set[0x7E] = true;
  return set;
}

constexpr std::array<bool, 256> kSanitized = MakeSanitizedSet();

}  // namespace

void LoadShortPathSetting() {
  if (s_bShortPathSettingRead) {
    return;
  }
  s_bShortPathSettingRead = true;
  // A host without a settings object has the setting off.
  if (GetGlobalSettings() != nullptr) {
    s_bNeverUseShortPaths =
        CGlobalSettings::GetBool("Settings::never_show_customer_turn_off_shell_safe_paths");
  }
}

std::string GetShortPath(const std::string& path) {
  if (path.empty()) {
    return std::string();
  }
  LoadShortPathSetting();
  if (s_bNeverUseShortPaths) {
    return path;
  }
  std::string shortPath;
  if (NPlatform::QueryShortPathName(path, shortPath, kShortPathBufferSize)) {
    return shortPath;
  }
  return path;
}

bool IsUNC(const std::string& path) {
  return NPlatform::IsUNCPath(path);
}

std::string ToForwardSlashes(const std::string& text) {
  std::string converted = text;
  std::replace(converted.begin(), converted.end(), '\\', '/');
  return converted;
}

std::string SanitizeName(std::string& name) {
  for (char& c : name) {
    if (kSanitized[static_cast<unsigned char>(c)]) {
      c = '_';
    }
  }
  return name;
}

// --- CFilePath members ----------------------------------------------------------------------
// None normalizes: the path keeps the written form given here until it is assigned again, so
// the text is set with assign(), not with the normalizing operator=.

void CFilePath::Shorten() {
  assign(GetShortPath(*this));
}

bool CFilePath::IsUNC() const {
  return ::IsUNC(*this);
}

void CFilePath::ConvertSlashes() {
  assign(ToForwardSlashes(*this));
}

std::string CFilePath::GetForwardSlashPath() const {
  return ToForwardSlashes(*this);
}

void CFilePath::Sanitize() {
  SanitizeName(*this);
}

bool CFilePath::HasExtension(const char* extension, int maxLength) const {
  if (extension == nullptr) {
    CHexmor::SendMsg(NHexmor::eMsgError, "ERROR: null string passed to file extension comparison");
    return false;
  }
  // With its dot, or empty (also after a failed evaluation, which GetExtension reports).
  std::string pathExtension = GetExtension();
  if (pathExtension.empty()) {
    return *extension == '\0';
  }
  // "txt" is compared with the path's extension without its dot, ".txt" with it.
  if (*extension != '.') {
    pathExtension.erase(0, 1);
  }
  return CompareStrings(extension, pathExtension, true, maxLength) == 0;
}

bool CFilePath::HasExtension(const std::string& extension, int maxLength) const {
  return HasExtension(extension.c_str(), maxLength);
}
