// Where things are: the installation root, the working and home directories, absolute and
// relative forms of a path, the first directory of a list that holds a name, and the names in
// a directory or a whole directory tree. The CFilePath members are declared in FilePath.h and
// implemented in Locations.cpp beside these free functions:
//
//   GetAbsolutePath()   the path itself when absolute, else joined to the engine's "pwd", in
//                       the engine's form; one leading "./" or ".\" is dropped first.
//                         x/y => PWD/x/y     ./x => PWD/x     .. => PWD/..     /a => /a
//   GetRelativePath(base)             as the free form below.
//   FindInDirectories(directories)    the path (a name) becomes the free form's answer, in
//                                     native form; true when found, else the path is empty.
//   Glob(names, pattern, kinds)       the free Glob on the path, when it is a directory.
//   ListEntries(names, pattern, recursive, kinds), ListFiles(...), ListDirectories(...)
//                                     as the free forms below, on the path.
//
// Results / side effects: GetRelativePath and MakeInstallationRelative report errors to the
// host; the searches answer nothing (an empty string) when the engine fails, unreported. The
// listings answer nothing for a pattern that matches nothing or a directory that is not there,
// unreported, and never leave anything out unsaid: each reports, once, a directory that
// cannot be read, an entry whose name the system encoding cannot carry (left out, never named
// by another name), a pattern it cannot carry (refused), and an entry out of reach. An entry
// is out of reach when its whole name (directory, separator, name) is as long as the longest
// the system takes or longer (on Linux 4096 bytes: so every entry of a directory whose name is
// 4095 bytes long); it is reported once per entry, by each listing of its directory, whatever
// the pattern and kinds, since neither its kind nor what lies below it can be told. The one
// module-wide state is the host's product directory, asked for by MakeInstallationRelative
// until the host gives a non-empty answer and kept from then on.
#pragma once

#include <string>

#include "FilePath.h"

// The directory two levels above the running executable (its directory's parent), in the
// engine's form, as "file dirname" gives it.   /opt/zorv/bin/host => /opt/zorv
std::string GetInstallationRoot();

// The process's working directory as the system gives it, in native form; "" when the system
// cannot give it. This asks the system, not the engine's "pwd".
std::string GetWorkingDirectory();

// The user's home directory ("~"), in native form.
std::string GetHomeDirectory();

// `path` relative to the directory `base`, in the engine's joined form. Elements are compared
// as exact strings, so a difference of letter case ends the common part.
//   /a/b/c against /a => b/c     /a against /a/b/c => ../..     /A/x against /a => ../A/x
//   /a against /a => .
// An empty base is replaced by the host's project directory ("GetProjectOption -directory").
// Fallbacks: the path unchanged, silently, when it is relative or no base can be found; ""
// after reporting "GetRelativePath parameter not absolute" when the base is relative; the path
// unchanged after reporting the engine's message when "file split" fails. On Windows a path
// on another drive than the base comes back as the path itself, still absolute.
std::string GetRelativePath(const std::string& path, const std::string& base);

// Rewrites the absolute `path` relative to the host's product directory ("AppInfo
// ProductDir"), in native form. True for an empty path (left alone) and for any path that
// became relative, also one outside the product directory (leading ".."). False, with the path
// unchanged and nothing reported, for a relative path or when the host has no product
// directory. False for a path that stays absolute (on Windows: another drive), which then
// holds the rewritten, still absolute form; with `report` the host is told
// "Error: file was not found anywhere in the installation directoy \"PATH\"\n".
// False, with the path unchanged, when the product directory is not absolute (reported as
// "GetRelativePath parameter not absolute").
bool MakeInstallationRelative(std::string& path, bool report);

// The first directory of `directories`, in order, that holds `name`: that directory joined
// with the name, in native form; "" when none does. A relative directory is taken under the
// installation root, not under the working directory.
std::string FindInDirectories(const std::string& name, const TNameList& directories);

// Appends, in the engine's order, every name in `directory` that matches the glob `pattern`
// (and the Tcl "-types" value `kinds`, when given), each as the directory joined with the
// name in native form. Nothing is appended when nothing matches, the directory does not exist
// or the engine fails; that is not reported. Reported once each: a directory that exists but
// cannot be read ("Unable to list \"DIR\": REASON.\n"), a pattern or directory the system
// encoding cannot carry (refused, nothing listed), and entries left out because the engine
// read their names as other names ("Unable to list every entry of \"DIR\": a name the
// system encoding cannot carry was left out.\n"), and each entry out of reach ("Unable to
// list \"ENTRY\": the name is longer than the system takes.\n").
void Glob(TNameList& names, const std::string& pattern, const CFilePath& directory,
          const char* kinds = nullptr);

// The matches of `pattern` of the kinds `kinds` in `directory` (normalized first), and with
// `recursive` those of its whole tree, appended in depth-first pre-order: first the directory's
// own matches, then, for each sub-directory in the order the engine lists them, all matches of
// that sub-directory's tree. A directory reached a second time (through links) is not entered
// again, so a tree with a link cycle still ends. A path that is not a directory adds nothing.
void ListEntries(TNameList& names, const std::string& pattern, const std::string& directory,
                 bool recursive, const std::string& kinds);
// ListEntries for files ("f").
void ListFiles(TNameList& names, const std::string& pattern, const std::string& directory,
               bool recursive);
// ListEntries for directories ("d").
void ListDirectories(TNameList& names, const std::string& pattern, const std::string& directory,
                     bool recursive);
