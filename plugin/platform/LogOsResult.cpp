// The words of the log layer's results, the same on every system.

#include "LogOs.h"

namespace NLogOs {

// Turns a result code and the system's error text into a CFileResult with a readable reason. Most
// failures get fixed words, followed by the system text if there is any; eCrossDevice and eFailed
// have no words of their own and carry the system text alone.
CFileResult MakeResult(CFileResult::TCode code, const std::string& systemText) {
  CFileResult result;
  result.m_Code = code;
  switch (code) {
    case CFileResult::eDone:
      break;
    case CFileResult::eExists:
      result.m_Reason = "the name is taken";
      break;
    case CFileResult::eDirectory:
      result.m_Reason = "a directory is in the way";
      break;
    case CFileResult::eDirectoryLink:
      result.m_Reason = "a link to a directory is in the way";
      break;
    case CFileResult::eSpecial:
      result.m_Reason = "a pipe, socket or device is in the way";
      break;
    case CFileResult::eNotFile:
      result.m_Reason = "not a regular file";
      break;
    case CFileResult::eInUse:
      result.m_Reason = "the live log of another host is there";
      break;
    case CFileResult::eHeldOpen:
      result.m_Reason = "another program holds the file there open";
      break;
    case CFileResult::eUnsure:
      result.m_Reason = "cannot tell whether a live log is there";
      break;
    case CFileResult::eTakenMeanwhile:
      result.m_Reason = "another file took the name meanwhile";
      break;
    case CFileResult::eCrossDevice:
    case CFileResult::eFailed:
      result.m_Reason = systemText.empty() ? "the system gives no reason" : systemText;
      // Leaves here because the code after the switch would append systemText a second time.
      return result;
  }
  // With eUnsure and "X" the reason becomes "cannot tell whether a live log is there: X"; an empty
  // text adds no colon, and a text given with eDone is dropped.
  if (code != CFileResult::eDone && !systemText.empty()) {
    result.m_Reason += ": " + systemText;
  }
  return result;
}

}  // namespace NLogOs
