// One command evaluated through the host's evaluator, for the path library's own use: the
// evaluator's object with argument words given as std::strings.
//
// The host takes every word as a C string, so a word holding a NUL byte cannot reach it whole:
// cut at the NUL it would name another file. Such a word is refused here, the one place that
// decides it: the command then evaluates nothing, its evaluation fails, and GetResultMessage
// says which word was refused, for the caller to report or not as it does any failure.
#pragma once

#include <string>

#include "TclEval.h"

class CHostCommand {
 public:
  // `command`: the command words, as for the evaluator's object.
  explicit CHostCommand(const char* command) : m_Eval(command) {}
  CHostCommand(const CHostCommand&) = delete;
  CHostCommand& operator=(const CHostCommand&) = delete;

  // Whether the host can take `word` as a word: whether it holds no NUL byte.
  static bool Takes(const std::string& word) { return word.find('\0') == std::string::npos; }

  // For an operation of several commands that must not go half-way: when the host cannot take
  // `word`, reports the refusal (the message GetResultMessage would give) and answers true.
  static bool ReportIfCannotTake(const std::string& word);

  // Appends `word` as one argument word, unless it holds a NUL byte (then the command is
  // refused). A null word is "".
  void AddArgument(const std::string& word);
  void AddArgument(const char* word) { AddArgument(std::string(word != nullptr ? word : "")); }
  // Appends the value of the evaluated `other`, as the evaluator's += does; a refused `other`
  // refuses this command too.
  void AddResultOf(CHostCommand& other);

  // New command words and no arguments (and no refusal); the object can be evaluated again.
  CHostCommand& operator=(const char* command) {
    m_Eval = command;
    m_Refusal.clear();
    return *this;
  }

  // Evaluates the command (see CTclEvalObj::Evaluate); false, evaluating nothing, when a word
  // was refused.
  bool Evaluate(bool bGlobal);
  // Whether a word was refused.
  bool IsRefused() const { return !m_Refusal.empty(); }
  // The last evaluation's outcome. After a refusal it holds no value.
  CTclResultObj* GetResult() { return m_Eval.GetResult(); }
  // The error text of the failed evaluation, or of the refusal; "" after a success.
  const char* GetResultMessage() {
    return IsRefused() ? m_Refusal.c_str() : m_Eval.GetResult()->GetResultMessage();
  }

 private:
  CTclEvalObj m_Eval;
  std::string m_Refusal;
};
