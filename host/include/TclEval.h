// The host's script evaluator: values of its Tcl interpreter, command results and the
// evaluation object through which a plug-in runs one command.
//
// Every evaluation builds its command as a vector of words. The command text given at
// construction is the trusted command part ("file join", "glob"); each word added with
// AddArgument reaches the command as exactly one word, whatever blanks, brackets, braces,
// dollar signs, backslashes or line ends it holds. Nothing added as an argument is ever parsed
// or substituted.
//
// Text crosses between the plug-in's 8-bit strings and the interpreter through the system
// encoding, so a name in that encoding comes back byte for byte.
//
// The members inside "#if defined(HEXMOR_HOST_INTERNALS)" are the host's own: its
// implementation, its shell and its tests use them (the host's build defines the macro). A
// plug-in is built without it, on the rest alone, and the installed copy of this header leaves
// them out. They are non-virtual member functions only, so the classes' layout and virtual
// tables are the same either way.
#pragma once

#include <cstddef>
#include <string>

struct Tcl_Obj;

// Marks what the host library exports: the classes and functions of these declarations. On
// Windows the library itself is built with Hexmor_EXPORTS and exports exactly what carries the
// mark; everywhere else, and for a plug-in, the mark is empty (an ELF library's version
// script says what it exports).
#if defined(_WIN32) && defined(Hexmor_EXPORTS)
#define HEXMOR_HOST_API __declspec(dllexport)
#else
#define HEXMOR_HOST_API
#endif

// CTclDataObj: one value of the interpreter, or none. Copies share the value.
class HEXMOR_HOST_API CTclDataObj {
 public:
  // No value.
  CTclDataObj();
  // Shares the value of `other`.
  CTclDataObj(const CTclDataObj& other);
  // Shares the value of `other`, letting go of its own.
  CTclDataObj& operator=(const CTclDataObj& other);
  virtual ~CTclDataObj();

  // The value as text in the system encoding; "" when there is no value.
  std::string GetStringValue() const;
  // The value read as a Tcl boolean (1, 0, true, no, ...); false when it is none.
  bool GetBoolValue() const;
  // The value read as an integer; 0 when it is none or does not fit a long (where long has 32
  // bits, as on both Windows targets: 2^31 and more, such as a size of 2 GiB). A number that
  // may be wider is read as text.
  long GetLongValue() const;
  // The number of list elements; 0 when there is no value or it is not a list.
  int GetNumElements() const;
  // List element `index` (from 0); an empty object when there is no such element.
  CTclDataObj GetElement(unsigned index) const;

#if defined(HEXMOR_HOST_INTERNALS)
  // Holds `value` (may be null); takes a reference of its own.
  explicit CTclDataObj(Tcl_Obj* value);
  // GetLongValue into `value`, telling a value that cannot be read apart from 0: false,
  // leaving `value` alone, when there is none, it is not an integer or it does not fit a long.
  bool GetLongValue(long& value) const;
  // Whether the object holds no value at all.
  bool IsEmpty() const {
    return m_pValue == nullptr;
  }
  // The interpreter's object, or null; no reference is handed over.
  Tcl_Obj* GetObj() const {
    return m_pValue;
  }
  // Replaces the value (may be null).
  void SetObj(Tcl_Obj* value);
#endif  // HEXMOR_HOST_INTERNALS

 protected:
  // The value, or null; the object holds a reference to it.
  Tcl_Obj* m_pValue;
};

// CTclResultObj: the outcome of one evaluation, or a command's answer set by its handler.
// After a failed evaluation it holds no value: the accessors read "", false and 0, and the
// error text is only in GetResultMessage.
class HEXMOR_HOST_API CTclResultObj : public CTclDataObj {
 public:
  CTclResultObj();

  // The error text of a failed evaluation; "" after a successful one.
  const char* GetResultMessage() const { return m_Message.c_str(); }
  // Sets the value to `text` (a command's answer) and clears the error text.
  CTclResultObj& operator=(const char* text);

#if defined(HEXMOR_HOST_INTERNALS)
  CTclResultObj& operator=(const std::string& text);
  // Used by the evaluator: a successful outcome with `value`, or a failure with `message`.
  void SetSuccess(Tcl_Obj* value);
  void SetFailure(const std::string& message);
#endif  // HEXMOR_HOST_INTERNALS

 private:
  std::string m_Message;
};

// CTclEvalObj: one command to evaluate. Its own value (as a CTclDataObj) is the list of its
// command words (for a command text holding a substitution, the text as one element); the
// argument words are kept beside it and follow those words when the command runs.
//
// A command text is parsed once per host and the parse is shared by every object made from the
// same text, so a command evaluated for every message costs no parsing or compiling.
class HEXMOR_HOST_API CTclEvalObj : public CTclDataObj {
 public:
  // `command`: the command words, trusted text written by the plug-in. Plain words are taken
  // as they are; a command text holding a substitution ("[ ... ]", "$") is evaluated as a
  // script and, when arguments follow, its words are substituted first.
  // `result`: when not null, outcomes are stored there as well.
  explicit CTclEvalObj(const char* command, CTclResultObj* result = nullptr);
  ~CTclEvalObj() override;
  CTclEvalObj(const CTclEvalObj&) = delete;
  CTclEvalObj& operator=(const CTclEvalObj&) = delete;

  // Appends an integer as one argument word.
  virtual void AddArgument(long value);
  // Appends a real number as one argument word.
  virtual void AddArgument(double value);
  // Appends `word` as one argument word, whatever it holds. A null word appends "".
  virtual void AddArgument(const char* word);
#if defined(HEXMOR_HOST_INTERNALS)
  // The same for a string, every byte of it (embedded NUL bytes included).
  void AddArgument(const std::string& word);
#endif  // HEXMOR_HOST_INTERNALS

  // Evaluates the command and its arguments. `bGlobal` true evaluates at the interpreter's
  // global level, false at the level of the script that is running. Returns true on success.
  // The outcome is in GetResult() (and in the result object given at construction). While a
  // script is running (an evaluation from inside a command), the interpreter's result and
  // error state are put back afterwards, so that script is left as it was; from outside any
  // script the interpreter keeps this evaluation's result. Fails when no host is running.
  bool Evaluate(bool bGlobal);

  // The last evaluation's outcome (an empty result before the first).
  CTclResultObj* GetResult() {
    return &m_Result;
  }

  // New command words and no arguments; the object can be evaluated again.
  CTclEvalObj& operator=(const char* command);

  // Appends the value of the evaluated `other` as one argument word. When `other` has not
  // been evaluated yet it is evaluated first (at global level); if that, or its last
  // evaluation, failed, this object's next evaluation fails with `other`'s error text.
  CTclDataObj& operator+=(CTclEvalObj& other);

 private:
  struct CImpl;
  // The evaluation state lives inside the object, so that making one (for every message)
  // allocates nothing. That makes kImplSize part of the binary interface between the host and
  // its plug-ins: a plug-in compiled against this header makes CTclEvalObj objects of the size
  // it implies in its own frames and objects, and its inline GetResult reads m_Result at the
  // offset it implies. Changing kImplSize needs every plug-in rebuilt; a host whose state
  // outgrows it does not build (the evaluator asserts that the state fits).
  static constexpr std::size_t kImplSize = 80;
  CImpl* m_pImpl;  // made in m_ImplStorage
  alignas(std::max_align_t) unsigned char m_ImplStorage[kImplSize];
  CTclResultObj m_Result;
  CTclResultObj* m_pExternalResult;
};
