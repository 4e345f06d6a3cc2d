// Written-form helpers for paths: the operating system's short form of a path, the test for a
// network (UNC) name, backslash to forward-slash conversion and the replacement of punctuation
// in names. None evaluates a script command, and none normalizes its result: a CFilePath that
// one of them changes keeps that form until it is assigned again.
//
// The CFilePath members built on these (Shorten, IsUNC, ConvertSlashes, GetForwardSlashPath,
// Sanitize, HasExtension) are declared in FilePath.h.
#pragma once

#include <string>

#include "FilePath.h"

// Reads the host's global setting "Settings::never_show_customer_turn_off_shell_safe_paths"
// on the first call and keeps its value for the module's lifetime; later calls do nothing, so
// a later change of the setting is not seen. While the kept value is true, short names are
// not used.
void LoadShortPathSetting();

// GetShortPath: the system's short form of `path`, or a copy of `path` when short names are
// turned off by the host setting, when the system has none for it (a path that does not
// exist, systems without short names) or when it would not fit 259 characters. Empty for an
// empty path, which leaves the setting unread. Never reports.
//   C:\Program Files\x.txt => C:\PROGRA~1\x.txt (Windows)        /a/b => /a/b (POSIX)
std::string GetShortPath(const std::string& path);

// IsUNC: whether `path` is a network name: two backslashes and a server name, or the
// "\\?\UNC\" form. The same textual verdict on every system.
//   \\server\share => true        \\?\UNC\server\share => true        C:\x => false
bool IsUNC(const std::string& path);

// ToForwardSlashes: a copy of `text` with every backslash turned into a forward slash.
//   \\server\share\a.txt => //server/share/a.txt
std::string ToForwardSlashes(const std::string& text);

// SanitizeName: replaces, in `name` itself, each of the 22 characters blank ! # $ % & ' ( ) *
// + , - . < = > ? @ ^ ` ~ by '_', and returns a copy of the result. Every other byte (letters,
// digits, '_', '"', '/', ':', ';', '[', '\', ']', '{', '|', '}', control bytes, 0x7F and up)
// stays.
//   my file-1.txt => my_file_1_txt        C:\a b\c => C:\a_b\c
std::string SanitizeName(std::string& name);
