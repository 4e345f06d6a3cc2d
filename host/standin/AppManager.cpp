// The application manager: apps and their commands, parameters and the parser that turns a
// command's words into CCmdArguments, the listener list and message broadcasting, and the
// global settings. Everything works on the current host (CHexmorHost::Current()).
//
// Argument parsing, for the words after the command name:
//   - a word that equals a parameter's switch is that switch: a boolean parameter takes no
//     value, a string parameter takes the next word as its value;
//   - "--" ends the switches; every later word is positional, whatever it begins with;
//   - any other word beginning with "-" before "--" is an unknown switch: a Tcl error;
//   - every other word is a positional (blank-switch) argument, in order; the handler decides
//     how many it accepts;
//   - a required switch that is absent, or fewer positional words than required positional
//     parameters, is a Tcl error.
// Errors carry the command's usage text and the error code {HEXMOR USAGE}.

#include <tcl.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "Hexmor.h"
#include "HexmorHost.h"
#include "HostImpl.h"

namespace {

CHexmorHost::CImpl* CurrentImpl() {
  CHexmorHost* host = NHexmorHost::CurrentHost();
  return host != nullptr ? host->GetImpl() : nullptr;
}

std::string Text(const char* text) {
  return text != nullptr ? text : "";
}

// ---- Parameters
// ----------------------------------------------------------------------------------

// What the host's own parameters share: whether a command run needs them, allowed values and
// group members.
class CHostParameter : public CCmdParameter {
 public:
  CHostParameter(std::string switchText, std::string description, bool bRequired)
      : m_Switch(std::move(switchText)),
        m_Description(std::move(description)),
        m_bRequired(bRequired) {}

  bool IsRequired() const { return m_bRequired; }

  void AddParameterToGroup(CCmdParameter* member) override {
    if (member != nullptr) {
      m_Group.push_back(member);
    }
  }
  void AddRadioSelection(const char* selection) override {
    m_Selections.push_back(Text(selection));
  }
  void WriteDescription(std::string& out) const override { out += m_Description; }
  int GetNumSelections() const override { return static_cast<int>(m_Selections.size()); }
  const char* GetSwitch() const override { return m_Switch.c_str(); }
  const char* GetSelection(int index) const override {
    if (index < 0 || index >= GetNumSelections()) {
      return nullptr;
    }
    return m_Selections[static_cast<std::size_t>(index)].c_str();
  }
  void Release() override {
    for (CCmdParameter* member : m_Group) {
      member->Release();
    }
    delete this;
  }

 protected:
  // Whether `word` is one of the allowed values (any word when none were given).
  bool IsAllowed(const char* word) const {
    return m_Selections.empty() ||
           std::find(m_Selections.begin(), m_Selections.end(), word) != m_Selections.end();
  }

  std::string m_Switch;
  std::string m_Description;
  bool m_bRequired;
  std::vector<std::string> m_Selections;
  std::vector<CCmdParameter*> m_Group;
};

class CStringParameter final : public CHostParameter {
 public:
  CStringParameter(const char* switchText, const char* name, const char* description,
                   bool bOptional, bool bRepeatable, const char* defaultValue)
      : CHostParameter(Text(switchText), Text(description), !bOptional),
        m_Name(Text(name)),
        m_bRepeatable(bRepeatable),
        m_Default(Text(defaultValue)) {}

  bool IsRepeatable() const { return m_bRepeatable; }

  // "?-switch name?" or "?name?"; without the question marks when it is required.
  void WriteParamUsage(std::string& out) const override {
    const std::string word = m_Switch.empty() ? m_Name : m_Switch + " " + m_Name;
    out += m_bRequired ? word : "?" + word + "?";
  }
  // "  name - description (default: value)"
  void WriteUsage(std::string& out) const override {
    out += "  ";
    out += m_Switch.empty() ? m_Name : m_Switch + " " + m_Name;
    out += " - " + m_Description;
    if (!m_Default.empty()) {
      out += " (default: " + m_Default + ")";
    }
  }
  int Size() const override { return 1; }
  const char* GetName() const override { return m_Name.c_str(); }
  bool ParseValue(const char* word, CCmdArgument& argument) const override {
    if (word == nullptr || !IsAllowed(word)) {
      return false;
    }
    argument.SetObj(Tcl_NewStringObj(word, -1));
    return true;
  }
  bool GetDefaultValue(CCmdParameter*& value) const override {
    value = const_cast<CStringParameter*>(this);
    return !m_Default.empty();
  }

 private:
  ~CStringParameter() override = default;

  std::string m_Name;
  bool m_bRepeatable;
  std::string m_Default;
};

class CBooleanParameter final : public CHostParameter {
 public:
  CBooleanParameter(const char* switchText, const char* description, bool defaultValue,
                    bool bHidden, bool bRequired)
      : CHostParameter(Text(switchText), Text(description), bRequired),
        m_bDefault(defaultValue),
        m_bHidden(bHidden) {}

  // "?-switch?", or "-switch" when it is required.
  void WriteParamUsage(std::string& out) const override {
    out += m_bRequired ? m_Switch : "?" + m_Switch + "?";
  }
  // "  -switch - description (default: false)"
  void WriteUsage(std::string& out) const override {
    out += "  " + m_Switch + " - " + m_Description;
    out += m_bDefault ? " (default: true)" : " (default: false)";
  }
  bool IsHidden() const override { return m_bHidden; }
  int Size() const override { return 0; }
  const char* GetName() const override { return m_Switch.c_str(); }
  // Present means true; a word, when one is given, is read as a Tcl boolean.
  bool ParseValue(const char* word, CCmdArgument& argument) const override {
    int value = 1;
    if (word != nullptr && Tcl_GetBoolean(nullptr, word, &value) != TCL_OK) {
      return false;
    }
    argument.SetObj(Tcl_NewBooleanObj(value));
    return true;
  }
  bool GetDefaultValue(bool& value) const override {
    value = m_bDefault;
    return true;
  }

 private:
  ~CBooleanParameter() override = default;

  bool m_bDefault;
  bool m_bHidden;
};

bool IsRequired(const CCmdParameter* parameter) {
  const auto* own = dynamic_cast<const CHostParameter*>(parameter);
  return own != nullptr && own->IsRequired();
}

bool IsRepeatable(const CCmdParameter* parameter) {
  const auto* own = dynamic_cast<const CStringParameter*>(parameter);
  return own != nullptr && own->IsRepeatable();
}

// ---- Parsing and running an app command
// ----------------------------------------------------------

// Parses objv[1..] into `arguments` for `command`; false with the reason in `error`.
bool ParseArguments(const CAppCommand::CImpl& command, int objc, Tcl_Obj* const objv[],
                    CCmdArguments& arguments, std::string& error) {
  std::vector<const CCmdParameter*> positional;
  for (const CCmdParameter* parameter : command.m_Parameters) {
    if (*parameter->GetSwitch() == '\0') {
      positional.push_back(parameter);
    }
  }
  std::vector<const CCmdParameter*> seen;
  unsigned positionalCount = 0;
  bool bSwitches = true;
  for (int i = 1; i < objc; ++i) {
    const char* word = Tcl_GetString(objv[i]);
    if (bSwitches && word[0] == '-') {
      if (std::strcmp(word, "--") == 0) {
        bSwitches = false;
        continue;
      }
      auto match = std::find_if(command.m_Parameters.begin(), command.m_Parameters.end(),
                                [word](const CCmdParameter* parameter) {
                                  const char* name = parameter->GetSwitch();
                                  return *name != '\0' && std::strcmp(name, word) == 0;
                                });
      if (match == command.m_Parameters.end()) {
        error = "unknown switch \"" + std::string(word) + "\"";
        return false;
      }
      const CCmdParameter* parameter = *match;
      const char* value = nullptr;
      if (parameter->Size() > 0) {
        if (i + 1 >= objc) {
          error = "missing value for switch \"" + std::string(word) + "\"";
          return false;
        }
        value = Tcl_GetString(objv[++i]);
      }
      CCmdArgument argument;
      if (!parameter->ParseValue(value, argument)) {
        error = "bad value \"" + Text(value) + "\" for switch \"" + word + "\"";
        return false;
      }
      arguments.AddSwitchArg(parameter->GetSwitch(), argument);
      seen.push_back(parameter);
      continue;
    }
    // A positional word: checked against its parameter when the command declares one.
    const CCmdParameter* parameter = nullptr;
    if (positionalCount < positional.size()) {
      parameter = positional[positionalCount];
    } else if (!positional.empty() && IsRepeatable(positional.back())) {
      parameter = positional.back();
    }
    CCmdArgument argument(objv[i]);
    if (parameter != nullptr && !parameter->ParseValue(word, argument)) {
      error = "bad value \"" + std::string(word) + "\" for " + parameter->GetName();
      return false;
    }
    arguments.AddBlankSwitchArg(argument);
    ++positionalCount;
  }
  unsigned required = 0;
  for (const CCmdParameter* parameter : command.m_Parameters) {
    if (!IsRequired(parameter)) {
      continue;
    }
    if (*parameter->GetSwitch() == '\0') {
      if (++required > positionalCount) {
        error = "missing required argument \"" + std::string(parameter->GetName()) + "\"";
        return false;
      }
    } else if (std::find(seen.begin(), seen.end(), parameter) == seen.end()) {
      error = "missing required switch \"" + std::string(parameter->GetSwitch()) + "\"";
      return false;
    }
  }
  return true;
}

void SetUsageError(Tcl_Interp* interp, const CAppCommand& command, const std::string& reason) {
  std::string message = reason.empty() ? command.GetUsage() : reason + "\n" + command.GetUsage();
  Tcl_SetObjResult(interp, Tcl_NewStringObj(message.c_str(), static_cast<int>(message.size())));
  Tcl_SetErrorCode(interp, "HEXMOR", "USAGE", static_cast<char*>(nullptr));
}

int AppCommandProc(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto* command = static_cast<CAppCommand*>(data);
  CAppCommand::CImpl& impl = *command->GetImpl();
  try {
    CCmdArguments arguments;
    std::string error;
    if (!ParseArguments(impl, objc, objv, arguments, error)) {
      SetUsageError(interp, *command, error);
      return TCL_ERROR;
    }
    CZorvAppCallBack* callback = impl.m_pApp->GetImpl()->m_pCallBack;
    if (callback == nullptr || impl.m_Handler == nullptr) {
      Tcl_SetObjResult(interp, Tcl_ObjPrintf("command \"%s\" has no handler", impl.m_Name.c_str()));
      return TCL_ERROR;
    }
    CTclResultObj result;
    const TAppStatus status = (callback->*impl.m_Handler)(&arguments, &result);
    // The handler may have evaluated scripts; the command's own answer is set only now.
    const bool bHasText = !result.IsEmpty() && Tcl_GetCharLength(result.GetObj()) > 0;
    if (status == eAppSuccess) {
      Tcl_SetObjResult(interp, result.IsEmpty() ? Tcl_NewObj() : result.GetObj());
      return TCL_OK;
    }
    if (bHasText) {
      Tcl_SetObjResult(interp, result.GetObj());
    } else {
      SetUsageError(interp, *command, std::string());
    }
    return TCL_ERROR;
  } catch (const std::exception& exception) {
    Tcl_SetObjResult(
        interp, Tcl_ObjPrintf("command \"%s\" failed: %s", impl.m_Name.c_str(), exception.what()));
  } catch (...) {
    Tcl_SetObjResult(interp,
                     Tcl_ObjPrintf("command \"%s\" failed with an exception", impl.m_Name.c_str()));
  }
  return TCL_ERROR;
}

void AppCommandDeleted(ClientData data) {
  static_cast<CAppCommand*>(data)->GetImpl()->m_Token = nullptr;
}

std::string QualifiedName(const std::string& name) {
  return name.compare(0, 2, "::") == 0 ? name : "::" + name;
}

// ---- Manager commands ---------------------------------------------------------------------------

// Runs `body` with the host of the interpreter as the current host.
template <typename TBody>
int InHost(ClientData data, TBody body) {
  NHexmorHost::CCurrentHostScope scope(static_cast<CHexmorHost*>(data));
  try {
    return body();
  } catch (...) {
    return TCL_ERROR;
  }
}

int SendMsgCmd(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc != 3) {
    Tcl_WrongNumArgs(interp, 1, objv, "type text");
    return TCL_ERROR;
  }
  int type = 0;
  if (Tcl_GetIntFromObj(interp, objv[1], &type) != TCL_OK) {
    return TCL_ERROR;
  }
  return InHost(data, [&] {
    const std::string text = NHexmorHost::ExternalFromObj(objv[2]);
    CHexmor::SendMsg(static_cast<NHexmor::TMsgType>(type), text.c_str());
    Tcl_ResetResult(interp);
    return TCL_OK;
  });
}

Tcl_Obj* NewTextObj(const std::string& text) {
  return NHexmorHost::NewObjFromExternal(text);
}

// Hexmor::Apps: {name description} of every app not hidden.
int AppsCmd(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc != 1) {
    Tcl_WrongNumArgs(interp, 1, objv, nullptr);
    return TCL_ERROR;
  }
  Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
  for (const auto& app : static_cast<CHexmorHost*>(data)->GetImpl()->m_Apps) {
    const CZorvApp::CImpl& impl = *app->GetImpl();
    if (!impl.m_bHidden) {
      Tcl_Obj* entry[] = {NewTextObj(impl.m_Name), NewTextObj(impl.m_Description)};
      Tcl_ListObjAppendElement(nullptr, list, Tcl_NewListObj(2, entry));
    }
  }
  Tcl_SetObjResult(interp, list);
  return TCL_OK;
}

// Hexmor::Commands: {app name description notGlobal registered} of every app command.
int CommandsCmd(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc != 1) {
    Tcl_WrongNumArgs(interp, 1, objv, nullptr);
    return TCL_ERROR;
  }
  Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
  for (const auto& app : static_cast<CHexmorHost*>(data)->GetImpl()->m_Apps) {
    for (const auto& command : app->GetImpl()->m_Commands) {
      const CAppCommand::CImpl& impl = *command->GetImpl();
      Tcl_Obj* entry[] = {NewTextObj(app->GetImpl()->m_Name), NewTextObj(impl.m_Name),
                          NewTextObj(impl.m_Description), Tcl_NewBooleanObj(impl.m_bNotGlobal),
                          Tcl_NewBooleanObj(impl.m_Token != nullptr)};
      Tcl_ListObjAppendElement(nullptr, list, Tcl_NewListObj(5, entry));
    }
  }
  Tcl_SetObjResult(interp, list);
  return TCL_OK;
}

// Hexmor::Listeners: {name description} of every listener not hidden, in order.
int ListenersCmd(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc != 1) {
    Tcl_WrongNumArgs(interp, 1, objv, nullptr);
    return TCL_ERROR;
  }
  Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
  for (const auto& listener : static_cast<CHexmorHost*>(data)->GetImpl()->m_Listeners) {
    if (!listener.m_bHidden) {
      Tcl_Obj* entry[] = {NewTextObj(listener.m_Name), NewTextObj(listener.m_Description)};
      Tcl_ListObjAppendElement(nullptr, list, Tcl_NewListObj(2, entry));
    }
  }
  Tcl_SetObjResult(interp, list);
  return TCL_OK;
}

}  // namespace

namespace NHexmorHost {

void DefineManagerCommands(Tcl_Interp* interp) {
  CHexmorHost* host = NHexmorHost::CurrentHost();
  Tcl_CreateObjCommand(interp, "::Messaging::SendMsg", SendMsgCmd, host, nullptr);
  Tcl_CreateObjCommand(interp, "::Hexmor::Apps", AppsCmd, host, nullptr);
  Tcl_CreateObjCommand(interp, "::Hexmor::Commands", CommandsCmd, host, nullptr);
  Tcl_CreateObjCommand(interp, "::Hexmor::Listeners", ListenersCmd, host, nullptr);
}

}  // namespace NHexmorHost

// ---- CCmdParameter defaults
// ------------------------------------------------------------------------

bool CCmdParameter::GetDefaultValue(CCmdParameter*&) const {
  return false;
}
bool CCmdParameter::GetDefaultValue(bool&) const {
  return false;
}
bool CCmdParameter::GetDefaultValue(double&) const {
  return false;
}
bool CCmdParameter::GetDefaultValue(int&) const {
  return false;
}
void CCmdParameter::AddParameterToGroup(CCmdParameter* member) {
  // A parameter that keeps no group still owns what it was given.
  if (member != nullptr) {
    member->Release();
  }
}
void CCmdParameter::AddRadioSelection(const char*) {}
void CCmdParameter::WriteParamUsage(std::string& out) const {
  out += GetName();
}
void CCmdParameter::WriteUsage(std::string& out) const {
  out += "  ";
  out += GetName();
}
void CCmdParameter::WriteDescription(std::string&) const {}
bool CCmdParameter::IsHidden() const {
  return false;
}
int CCmdParameter::GetNumSelections() const {
  return 0;
}
const char* CCmdParameter::GetSwitch() const {
  return "";
}
int CCmdParameter::Size() const {
  return 0;
}
const char* CCmdParameter::GetSelection(int) const {
  return nullptr;
}

// ---- CCmdArguments
// -------------------------------------------------------------------------------

struct CCmdArguments::CImpl {
  std::vector<std::unique_ptr<CCmdArgument>> m_Blank;
  std::vector<std::pair<std::string, std::unique_ptr<CCmdArgument>>> m_Switches;
};

CCmdArguments::CCmdArguments() : m_pImpl(new CImpl) {}

CCmdArguments::~CCmdArguments() {
  delete m_pImpl;
}

int CCmdArguments::GetNumBlankSwitchArgs() const {
  return static_cast<int>(m_pImpl->m_Blank.size());
}

CCmdArgument* CCmdArguments::GetBlankSwitchArg(unsigned index) const {
  return index < m_pImpl->m_Blank.size() ? m_pImpl->m_Blank[index].get() : nullptr;
}

CCmdArgument* CCmdArguments::Find(const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  for (auto& [switchText, argument] : m_pImpl->m_Switches) {
    if (switchText == name) {
      return argument.get();
    }
  }
  return nullptr;
}

void CCmdArguments::AddBlankSwitchArg(const char* word) {
  AddBlankSwitchArg(CCmdArgument(NHexmorHost::NewObjFromExternal(Text(word))));
}

void CCmdArguments::AddSwitchArg(const char* name, const char* value) {
  AddSwitchArg(name, CCmdArgument(value != nullptr ? NHexmorHost::NewObjFromExternal(Text(value))
                                                   : Tcl_NewBooleanObj(1)));
}

void CCmdArguments::AddBlankSwitchArg(const CCmdArgument& argument) {
  m_pImpl->m_Blank.push_back(std::make_unique<CCmdArgument>(argument));
}

void CCmdArguments::AddSwitchArg(const char* name, const CCmdArgument& argument) {
  m_pImpl->m_Switches.emplace_back(Text(name), std::make_unique<CCmdArgument>(argument));
}

// ---- CAppCommand
// ---------------------------------------------------------------------------------

CAppCommand::~CAppCommand() {
  for (CCmdParameter* parameter : m_pImpl->m_Parameters) {
    parameter->Release();
  }
  delete m_pImpl;
}

CCmdParameter* CAppCommand::NewStringParameter(const char* switchText, const char* name,
                                               const char* description, bool bOptional,
                                               bool bRepeatable, const char* defaultValue) {
  return new CStringParameter(switchText, name, description, bOptional, bRepeatable, defaultValue);
}

CCmdParameter* CAppCommand::NewBooleanParameter(const char* switchText, const char* description,
                                                bool defaultValue, bool bHidden, bool bRequired) {
  return new CBooleanParameter(switchText, description, defaultValue, bHidden, bRequired);
}

void CAppCommand::AddParameter(CCmdParameter* parameter) {
  if (parameter != nullptr) {
    m_pImpl->m_Parameters.push_back(parameter);
  }
}

void CAppCommand::SetNotGlobalCommand() {
  m_pImpl->m_bNotGlobal = true;
}

bool CAppCommand::IsNotGlobalCommand() const {
  return m_pImpl->m_bNotGlobal;
}

const char* CAppCommand::GetName() const {
  return m_pImpl->m_Name.c_str();
}

const char* CAppCommand::GetDescription() const {
  return m_pImpl->m_Description.c_str();
}

std::string CAppCommand::GetUsage() const {
  std::string usage = "usage: " + m_pImpl->m_Name;
  for (const CCmdParameter* parameter : m_pImpl->m_Parameters) {
    if (!parameter->IsHidden()) {
      usage += ' ';
      parameter->WriteParamUsage(usage);
    }
  }
  for (const CCmdParameter* parameter : m_pImpl->m_Parameters) {
    if (!parameter->IsHidden()) {
      usage += '\n';
      parameter->WriteUsage(usage);
    }
  }
  return usage;
}

// ---- CZorvApp
// ------------------------------------------------------------------------------------

CZorvApp::~CZorvApp() {
  delete m_pImpl;
}

CAppCommand* CZorvApp::AddCommand(const char* name, const char* description,
                                  TCommandHandler handler) {
  auto* impl = new CAppCommand::CImpl;
  impl->m_pApp = this;
  impl->m_Name = Text(name);
  impl->m_Description = Text(description);
  impl->m_Handler = handler;
  m_pImpl->m_Commands.push_back(std::make_unique<CAppCommand>(impl));
  return m_pImpl->m_Commands.back().get();
}

const char* CZorvApp::GetName() const {
  return m_pImpl->m_Name.c_str();
}

// ---- CHexmor
// -------------------------------------------------------------------------------------

CZorvApp* CHexmor::NewApp(CZorvAppCallBack* callback, const char* name, const char* description,
                          bool bHidden, const char* helpTopic, bool bEnabled) {
  CHexmorHost::CImpl* host = CurrentImpl();
  if (host == nullptr) {
    return nullptr;
  }
  auto* impl = new CZorvApp::CImpl;
  impl->m_pCallBack = callback;
  impl->m_Name = Text(name);
  impl->m_Description = Text(description);
  impl->m_HelpTopic = Text(helpTopic);
  impl->m_bHidden = bHidden;
  impl->m_bEnabled = bEnabled;
  host->m_Apps.push_back(std::make_unique<CZorvApp>(impl));
  return host->m_Apps.back().get();
}

bool CHexmor::RegisterCommands(CZorvApp* app) {
  CHexmorHost* host = NHexmorHost::CurrentHost();
  if (host == nullptr || app == nullptr) {
    return false;
  }
  Tcl_Interp* interp = host->GetInterp();
  // Every name must be free or held by an app command before any is registered.
  for (const auto& command : app->GetImpl()->m_Commands) {
    Tcl_CmdInfo info;
    const std::string name = QualifiedName(command->GetImpl()->m_Name);
    if (command->GetImpl()->m_Name.empty() ||
        (Tcl_GetCommandInfo(interp, name.c_str(), &info) != 0 && info.objProc != AppCommandProc)) {
      return false;
    }
  }
  for (const auto& command : app->GetImpl()->m_Commands) {
    const std::string name = QualifiedName(command->GetImpl()->m_Name);
    command->GetImpl()->m_Token = Tcl_CreateObjCommand(interp, name.c_str(), AppCommandProc,
                                                       command.get(), AppCommandDeleted);
  }
  return true;
}

bool CHexmor::RegisterListener(TMsgListener listener, const char* name, const char* description,
                               bool bHidden) {
  CHexmorHost::CImpl* host = CurrentImpl();
  if (host == nullptr || listener == nullptr) {
    return false;
  }
  for (const auto& entry : host->m_Listeners) {
    if (entry.m_Function == listener) {
      return false;
    }
  }
  host->m_Listeners.push_back({listener, Text(name), Text(description), bHidden});
  return true;
}

void CHexmor::SendMsg(NHexmor::TMsgType type, const char* text) {
  CHexmorHost::CImpl* host = CurrentImpl();
  if (host == nullptr || host->m_SendDepth >= CHexmorHost::CImpl::kMaxSendDepth) {
    return;
  }
  ++host->m_SendDepth;
  const char* message = text != nullptr ? text : "";
  // Listeners are only ever appended, so walking by index up to the count at the start is a
  // snapshot: one registered meanwhile waits for the next message, and growing the list while
  // a listener runs moves nothing this loop holds.
  const std::size_t count = host->m_Listeners.size();
  for (std::size_t i = 0; i < count; ++i) {
    TMsgListener listener = host->m_Listeners[i].m_Function;
    try {
      listener(type, message, "", "");
    } catch (...) {
      // A listener's failure stays its own; the others still get the message.
    }
  }
  --host->m_SendDepth;
}

// ---- Settings
// ------------------------------------------------------------------------------------

bool CGlobalSettings::GetBool(const char* name) {
  CHexmorHost* host = NHexmorHost::CurrentHost();
  if (host == nullptr || name == nullptr || *name == '\0') {
    return false;
  }
  const std::string qualified = QualifiedName(name);
  Tcl_Obj* value = Tcl_GetVar2Ex(host->GetInterp(), qualified.c_str(), nullptr, TCL_GLOBAL_ONLY);
  int flag = 0;
  if (value == nullptr || Tcl_GetBooleanFromObj(nullptr, value, &flag) != TCL_OK) {
    return false;
  }
  return flag != 0;
}

CGlobalSettings* GetGlobalSettings() {
  static CGlobalSettings settings;
  return &settings;
}
