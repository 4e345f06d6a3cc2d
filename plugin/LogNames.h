// The names the logs' files take, in one place. A log starts under a fresh temporary name made
// from its stem and the extension ("zorvkitAB12cd.log" in the directory for temporary files),
// and takes its final name at its first move ("zorv.log" in the directory given). When no
// temporary name can be had, a log falls back to the first free name of one series in the
// working directory, the same for both logs: ./zorvkit0.log, ./zorvkit1.log, ...
#pragma once

struct CLogNames {
  const char* m_TempStem;   // the start of the log's temporary name
  const char* m_FinalName;  // the log's name in the directory of its first move
};

inline constexpr CLogNames kMainLogNames{"zorvkit", "zorv.log"};
inline constexpr CLogNames kDebugLogNames{"zorvkitdbg", "zorvdbg.log"};

// The start of every fallback name, whichever log falls back.
inline constexpr const char* kFallbackStem = "zorvkit";

// The extension of every temporary and fallback name, without its dot.
inline constexpr const char* kLogExtension = "log";

// The names of the debug log (`bDebug`) or of the main log.
constexpr const CLogNames& LogNamesOf(bool bDebug) {
  return bDebug ? kDebugLogNames : kMainLogNames;
}
