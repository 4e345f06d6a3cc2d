// The names the logs' files take, in one place. A log starts under a fresh temporary name made
// from its stem and the extension ("zorvkitAB12cd.log" in the directory for temporary files),
// and takes its final name at its first move ("zorv.log" in the directory given). When no
// temporary name can be had, every log falls back to the series ./zorvkit0.log,
// ./zorvkit1.log, ... in the working directory, whichever log it is.
#pragma once

struct CLogNames {
  const char* m_TempStem;   // the start of the log's temporary name
  const char* m_FinalName;  // the log's name in the directory of its first move
};

inline constexpr CLogNames kMainLogNames{"zorvkit", "zorv.log"};
inline constexpr CLogNames kDebugLogNames{"zorvkitdbg", "zorvdbg.log"};

// The extension of every temporary and fallback name, without its dot.
inline constexpr const char* kLogExtension = "log";
// The stem of the fallback series.
inline constexpr const char* kFallbackStem = "zorvkit";

// The names of the debug log (`bDebug`) or of the main log.
constexpr const CLogNames& LogNamesOf(bool bDebug) {
  return bDebug ? kDebugLogNames : kMainLogNames;
}
