// The path library's host commands: words handed to the evaluator as C strings, a word holding
// a NUL byte refused here, a word the system encoding cannot carry refused by the evaluator.

#include "HostCommand.h"

#include <algorithm>

#include "Hexmor.h"

namespace {

bool HoldsNul(const std::string& word) {
  return word.find('\0') != std::string::npos;
}

// The refusal's message. It shows a NUL as \0, so that the whole word can be read in it.
std::string NulRefusal(const std::string& word) {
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

bool BeyondAscii(const std::string& word) {
  return std::any_of(word.begin(), word.end(), [](char c) { return (c & 0x80) != 0; });
}

}  // namespace

std::string CHostCommand::WhyRefused(std::initializer_list<const std::string*> words) {
  for (const std::string* word : words) {
    if (HoldsNul(*word)) {
      return NulRefusal(*word);
    }
  }
  if (std::none_of(words.begin(), words.end(),
                   [](const std::string* word) { return BeyondAscii(*word); })) {
    return std::string();
  }
  // The evaluator refuses a word its encoding cannot carry before "list" runs; "list" itself
  // fails for nothing else.
  CTclEvalObj probe("list");
  for (const std::string* word : words) {
    probe.AddArgument(word->c_str());
  }
  if (probe.Evaluate(true)) {
    return std::string();
  }
  return probe.GetResult()->GetResultMessage();
}

bool CHostCommand::ReportIfRefused(std::initializer_list<const std::string*> words) {
  const std::string why = WhyRefused(words);
  if (why.empty()) {
    return false;
  }
  CHexmor::SendMsg(NHexmor::eMsgError, why.c_str());
  return true;
}

void CHostCommand::AddArgument(const std::string& word) {
  if (IsRefused()) {
    return;
  }
  if (HoldsNul(word)) {
    m_Refusal = NulRefusal(word);
    return;
  }
  m_Eval.AddArgument(word.c_str());
}

void CHostCommand::AddResultOf(CHostCommand& other) {
  if (IsRefused()) {
    return;
  }
  // The evaluator would evaluate `other` without its refused word, or keep the value of an
  // earlier evaluation: the refusal is handed on instead.
  if (other.IsRefused()) {
    m_Refusal = other.m_Refusal;
    return;
  }
  m_Eval += other.m_Eval;
}

bool CHostCommand::Evaluate(bool bGlobal) {
  return !IsRefused() && m_Eval.Evaluate(bGlobal);
}
