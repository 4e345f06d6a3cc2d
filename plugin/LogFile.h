// CLogFile: one log file of the Logging app, written through the standard file stream it
// derives from. A log starts under a temporary name and is moved into a directory of the
// script's choice by MoveTo.
#pragma once

#include <fstream>
#include <string>

#include "FilePath.h"

class CLogFile : public std::basic_ofstream<char> {
 public:
  // The stream not yet open, not temporary, with an empty path.
  explicit CLogFile(bool bDebug);

  // The file's current name, in native form; "" before the file is opened.
  std::string GetPath() const { return m_Path; }

  // The log's final name in a directory: "zorvdbg.log" for the debug log, else "zorv.log".
  const char* GetFinalName() const { return m_bDebug ? "zorvdbg.log" : "zorv.log"; }

  // Moves the log into `directory` and goes on writing there.
  //   - `directory` equal to the log's own directory (exact text): nothing happens at all.
  //   - first move (still under the temporary name): the file is renamed to the final name in
  //     `directory`, replacing a file of that name.
  //   - later moves: the file is copied into `directory` under its name, replacing a file of
  //     that name; the earlier copy stays where it was.
  // Results: true when the log now lies in `directory` (or already did). False when the move
  // could not be completed (the rename or copy failed, or the file cannot be opened at the new
  // place): the log then stays where it was, open for appending, with its name and temporary
  // mark unchanged, so no later message is lost. Reports nothing itself; the path operations
  // report their own failures.
  bool MoveTo(CFilePath directory);

  // Opens the stream on m_Path for appending, clearing any error state of an earlier failed
  // write or open, so the log writes again.
  bool Reopen();

  bool m_bTemporary = false;  // still under its temporary name
  bool m_bDebug;              // the debug log (chooses the final name)
  CFilePath m_Path;           // current name in native form; empty until opened
};
