// The host's application manager: apps, their script commands with parameters and parsed
// arguments, message broadcasting to listeners, and global settings.
//
// A plug-in creates an app with CHexmor::NewApp, adds commands to it, and hands them to the
// host with CHexmor::RegisterCommands; from then on a script that runs one of the commands
// calls its handler, a member function of the plug-in's callback object. All calls happen on
// the host's script thread, one at a time.
//
// As in TclEval.h, the members inside "#if defined(HEXMOR_HOST_INTERNALS)" are the host's own
// and no plug-in sees them.
#pragma once

#include <string>
#include <vector>

#include "TclEval.h"

// Status of a command handler or of a plug-in's entry.
enum TAppStatus : int {
  eAppSuccess = 1,
  eAppFailure = 3,
};

namespace NHexmor {
// Message types, by number. Listeners receive every type; each decides which it acts on. The
// host fixes what three of them mean and gives the others no name; what the Logging app does
// with each is how a plug-in chooses the number it sends:
//
//   type                  main log                                       debug log
//   0, 1, 3, 4, 7, 8      written while Messaging::ShowMessageInLog      written
//                         answers true
//   2  eMsgError          the same: an error report                      written
//   5  eMsgDebug          not written                                    written
//   16 eMsgCloseLogs      closes the log                                 closes the log
//   6, 9 to 15, others    not written                                    not written
//
// A plug-in reports its errors with eMsgError (the shell also shows them on standard error),
// writes to the main log with one of the unnamed types and to the debug log alone with
// eMsgDebug. eMsgCloseLogs closes and destroys both logs; the main log is not made again.
enum TMsgType : int {
  eMsgError = 2,       // an error report: both logs, and the shell's standard error
  eMsgDebug = 5,       // reaches the debug log only
  eMsgCloseLogs = 16,  // ends the logs: each listener closes its log
};
}  // namespace NHexmor

class CCmdArguments;

// CZorvAppCallBack: base of a plug-in's callback object. Command handlers are members of a
// class derived from it.
class HEXMOR_HOST_API CZorvAppCallBack {
 public:
  CZorvAppCallBack() = default;
  ~CZorvAppCallBack() = default;
};

// A command handler: a member function of the callback object, given the parsed arguments and
// the command's result object. Status eAppSuccess gives the result's text as the command's
// result; eAppFailure makes the command fail with the result's text, or with the command's
// usage when the result is empty.
typedef TAppStatus (CZorvAppCallBack::*TCommandHandler)(CCmdArguments*, CTclResultObj*);

// A message listener: type, text, and two further strings that are always "".
typedef void (*TMsgListener)(NHexmor::TMsgType, const char*, const char*, const char*);

// CCmdArgument: one parsed argument. A switch without a value holds true; a word holds itself.
class HEXMOR_HOST_API CCmdArgument : public CTclDataObj {
 public:
  CCmdArgument() = default;
#if defined(HEXMOR_HOST_INTERNALS)
  explicit CCmdArgument(Tcl_Obj* value) : CTclDataObj(value) {}
#endif  // HEXMOR_HOST_INTERNALS
};

// CCmdParameter: one parameter of a command, owned by its command.
class HEXMOR_HOST_API CCmdParameter {
 public:
  // The default of a string parameter: `value` becomes the parameter itself; true when it has
  // a default text. False for a parameter of another kind.
  virtual bool GetDefaultValue(CCmdParameter*& value) const;
  // The default of a boolean parameter into `value`; false, `value` untouched, for another kind.
  virtual bool GetDefaultValue(bool& value) const;
  // The default of a numeric parameter into `value`; false, `value` untouched, when it has none.
  virtual bool GetDefaultValue(double& value) const;
  // The default of an integer parameter into `value`; false, `value` untouched, when it has none.
  virtual bool GetDefaultValue(int& value) const;
  // Makes this parameter a group and `member` one of its members (the group takes it over).
  virtual void AddParameterToGroup(CCmdParameter* member);
  // Adds one allowed value of the parameter.
  virtual void AddRadioSelection(const char* selection);
  // The parameter as it stands in a usage line: "?-debug?", "?directory?".
  virtual void WriteParamUsage(std::string& out) const;
  // One line for the usage text: the parameter and its description.
  virtual void WriteUsage(std::string& out) const;
  // Appends the parameter's description to `out` (nothing for a parameter without one).
  virtual void WriteDescription(std::string& out) const;
  // Whether the parameter is left out of usage texts.
  virtual bool IsHidden() const;
  // The number of allowed values added with AddRadioSelection; 0 when any value is allowed.
  virtual int GetNumSelections() const;
  // The switch text, "" for a positional parameter.
  virtual const char* GetSwitch() const;
  // The number of words a use of the parameter takes after its switch.
  virtual int Size() const;
  // The name shown in usage texts.
  virtual const char* GetName() const = 0;
  // Reads the value of one use from `word` (null for a switch that takes no value; otherwise
  // in Tcl's UTF-8 form) into `argument`; false when the word is not a valid value.
  virtual bool ParseValue(const char* word, CCmdArgument& argument) const = 0;
  // Allowed value `index` (from 0), or null when there is no such value.
  virtual const char* GetSelection(int index) const;
  // Destroys the parameter.
  virtual void Release() = 0;

 protected:
  virtual ~CCmdParameter() = default;
};

// CCmdArguments: the parsed arguments of one command run.
class HEXMOR_HOST_API CCmdArguments {
 public:
  CCmdArguments();
  ~CCmdArguments();
  CCmdArguments(const CCmdArguments&) = delete;
  CCmdArguments& operator=(const CCmdArguments&) = delete;

  // The number of words that came without a switch.
  int GetNumBlankSwitchArgs() const;
  // Positional argument `index`, or null when there is no such argument.
  CCmdArgument* GetBlankSwitchArg(unsigned index) const;
  // The argument given with switch `name`, or null when the switch was not given.
  CCmdArgument* Find(const char* name);

#if defined(HEXMOR_HOST_INTERNALS)
  // Filled by the host's parser, and by tests that call a handler directly. Words are in the
  // system encoding; a null word is "".
  void AddBlankSwitchArg(const char* word);
  void AddSwitchArg(const char* name, const char* value);  // value null: a plain switch
  // The same with a value already parsed.
  void AddBlankSwitchArg(const CCmdArgument& argument);
  void AddSwitchArg(const char* name, const CCmdArgument& argument);
#endif  // HEXMOR_HOST_INTERNALS

 private:
  struct CImpl;
  CImpl* m_pImpl;
};

// CAppCommand: one script command of an app, owned by the app.
class HEXMOR_HOST_API CAppCommand {
 public:
  // A string parameter. An empty switch makes it positional. `bOptional`: the command may be
  // run without it; `bRepeatable`: it may be given more than once. `defaultValue` is shown in
  // the usage text; the parser does not supply it.
  CCmdParameter* NewStringParameter(const char* switchText, const char* name,
                                    const char* description, bool bOptional, bool bRepeatable,
                                    const char* defaultValue);
  // A switch that counts by its presence. `bRequired`: the command needs it.
  CCmdParameter* NewBooleanParameter(const char* switchText, const char* description,
                                     bool defaultValue, bool bHidden, bool bRequired);
  // Attaches `parameter` to the command, which takes it over.
  void AddParameter(CCmdParameter* parameter);

  // Sets a mark kept by the host and shown by Hexmor::Commands.
  void SetNotGlobalCommand();
  // Whether SetNotGlobalCommand was called.
  bool IsNotGlobalCommand() const;

  // The host's own state of the command.
  struct CImpl;
  // Made by the host alone (CZorvApp::AddCommand).
  CAppCommand(CImpl* impl) : m_pImpl(impl) {}
  ~CAppCommand();
#if defined(HEXMOR_HOST_INTERNALS)
  const char* GetName() const;
  const char* GetDescription() const;
  // The usage text: "usage: NAME ?-switch? ?word?" and one line per parameter.
  std::string GetUsage() const;
  CImpl* GetImpl() const {
    return m_pImpl;
  }
#endif  // HEXMOR_HOST_INTERNALS

 private:
  CImpl* m_pImpl;
};

// CZorvApp: one app of a plug-in, owned by the host.
class HEXMOR_HOST_API CZorvApp {
 public:
  // Adds the script command `name` with its description, run by `handler` (a member function
  // of the app's callback object); the app owns the command. Handed to the host with
  // CHexmor::RegisterCommands.
  CAppCommand* AddCommand(const char* name, const char* description, TCommandHandler handler);

  // The host's own state of the app.
  struct CImpl;
  // Made by the host alone (CHexmor::NewApp).
  CZorvApp(CImpl* impl) : m_pImpl(impl) {}
  ~CZorvApp();
#if defined(HEXMOR_HOST_INTERNALS)
  const char* GetName() const;
  CImpl* GetImpl() const {
    return m_pImpl;
  }
#endif  // HEXMOR_HOST_INTERNALS

 private:
  CImpl* m_pImpl;
};

// CGlobalSettings: the host's global settings, which scripts set as Tcl variables of the
// qualified name ("set ::Settings::name 1").
class HEXMOR_HOST_API CGlobalSettings {
 public:
  // The setting `name` read as a boolean; false when it is unset or not a boolean.
  static bool GetBool(const char* name);
};

// The host's settings object, through which CGlobalSettings::GetBool is also reached.
HEXMOR_HOST_API CGlobalSettings* GetGlobalSettings();

// CHexmor: the application manager of the running host. All members are static.
class HEXMOR_HOST_API CHexmor {
 public:
  // A new app whose handlers run on `callback`. `description` is shown by Hexmor::Apps.
  // `bHidden` hides the app from Hexmor::Apps; `helpTopic` and `bEnabled` are kept as marks.
  // The host owns the app until it is destroyed. Null when no host is running.
  static CZorvApp* NewApp(CZorvAppCallBack* callback, const char* name, const char* description,
                          bool bHidden, const char* helpTopic, bool bEnabled);
  // Makes every command of `app` a script command of that name in the global namespace. A name
  // held by an app command (from an earlier InitApp) passes to the new one. Answers false, and
  // registers none of them, when one of the names belongs to a command that is not an app
  // command (a proc, a built-in).
  static bool RegisterCommands(CZorvApp* app);
  // Adds `listener` at the end of the listener list. `name` and `description` are shown by
  // Hexmor::Listeners; `bHidden` hides it there. A listener already in the list is not added
  // again, and the answer is false.
  static bool RegisterListener(TMsgListener listener, const char* name, const char* description,
                               bool bHidden);
  // Hands the message to every registered listener, in registration order. A listener may send
  // messages or register listeners while it is called; one registered during a broadcast gets
  // the next message. A null text is sent as "". Sends nested more than 8 deep (listeners
  // that send from inside a send) are dropped, so a listener that always answers a message
  // with another cannot exhaust the stack. An exception thrown by a listener is caught.
  static void SendMsg(NHexmor::TMsgType type, const char* text);
};
