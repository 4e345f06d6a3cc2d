// One command evaluated through the host's evaluator, for the path library's own use: the
// evaluator's object with argument words given as std::strings.
//
// A word the host cannot take is decided here, for the whole library. There are two kinds:
//   - a word holding a NUL byte: the host takes every word as a C string, so cut at the NUL it
//     would name another file. The library refuses it itself;
//   - a word with a byte the system encoding cannot carry into the engine and back unchanged:
//     the host's evaluator refuses it, before any command runs. Only a word with a byte beyond
//     ASCII can be one, and only the host knows the encoding, so the host is asked.
// Either way the command evaluates nothing, its evaluation fails, and GetResultMessage says
// which word was refused, for the caller to report or not as it does any failure. What each
// kind of operation answers for such a word is written in FilePath.h.
#pragma once

#include <initializer_list>
#include <string>

#include "TclEval.h"

class CHostCommand {
 public:
  // `command`: the command words, as for the evaluator's object.
  explicit CHostCommand(const char* command) : m_Eval(command) {}
  CHostCommand(const CHostCommand&) = delete;
  CHostCommand& operator=(const CHostCommand&) = delete;

  // Why the host cannot take one of `words` (the first it cannot take), or "" when it takes
  // them all. A word beyond ASCII costs one evaluation of "list" on the words, which fails for
  // no other reason than a refused word; a word of plain ASCII costs nothing.
  static std::string WhyRefused(std::initializer_list<const std::string*> words);
  // When the host cannot take one of `words`: reports why (the message GetResultMessage would
  // give), once, and answers true. For an operation that must not go half-way, before its
  // first step, and for one whose failure alone would not tell a refused word apart, after it.
  static bool ReportIfRefused(std::initializer_list<const std::string*> words);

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
  // Whether a word holding a NUL byte was refused.
  bool IsRefused() const { return !m_Refusal.empty(); }
  // The last evaluation's value, read as the evaluator's result reads it. After a refusal there
  // is none: "", false and no element, whatever an earlier evaluation of this object answered.
  std::string GetStringValue() {
    return IsRefused() ? std::string() : m_Eval.GetResult()->GetStringValue();
  }
  bool GetBoolValue() { return !IsRefused() && m_Eval.GetResult()->GetBoolValue(); }
  int GetNumElements() { return IsRefused() ? 0 : m_Eval.GetResult()->GetNumElements(); }
  // List element `index` (from 0) as text; "" when there is no such element.
  std::string GetElementValue(unsigned index) {
    return IsRefused() ? std::string() : m_Eval.GetResult()->GetElement(index).GetStringValue();
  }
  // The error text of the failed evaluation, or of the refusal; "" after a success.
  const char* GetResultMessage() {
    return IsRefused() ? m_Refusal.c_str() : m_Eval.GetResult()->GetResultMessage();
  }

 private:
  CTclEvalObj m_Eval;
  std::string m_Refusal;
};
