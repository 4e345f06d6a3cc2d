// The path library's host commands: words handed to the evaluator as C strings, a word holding
// a NUL byte refused.

#include "HostCommand.h"

#include "Hexmor.h"

namespace {

// The refusal's message. It shows a NUL as \0, so that the whole word can be read in it.
std::string Refusal(const std::string& word) {
  std::string shown;
  for (const char c : word) {
    if (c == '\0') {
      shown += "\\0";
    } else {
      shown += c;
    }
  }
  return "the word \"" + shown + "\" holds a NUL byte, which the host cannot take";
}

}  // namespace

bool CHostCommand::ReportIfCannotTake(const std::string& word) {
  if (Takes(word)) {
    return false;
  }
  CHexmor::SendMsg(NHexmor::eMsgError, Refusal(word).c_str());
  return true;
}

void CHostCommand::AddArgument(const std::string& word) {
  if (IsRefused()) {
    return;
  }
  if (Takes(word)) {
    m_Eval.AddArgument(word.c_str());
    return;
  }
  m_Refusal = Refusal(word);
}

void CHostCommand::AddResultOf(CHostCommand& other) {
  if (IsRefused()) {
    return;
  }
  if (other.IsRefused()) {
    m_Refusal = other.m_Refusal;
    return;
  }
  m_Eval += other.m_Eval;
}

bool CHostCommand::Evaluate(bool bGlobal) {
  return !IsRefused() && m_Eval.Evaluate(bGlobal);
}
