// Parameters of app commands: the host's own string and boolean parameters, the defaults of
// CCmdParameter, and CCommandParameters, which owns a command's parameters and compiles each
// into a row of the table the argument parser reads (see Parameters.h).

#include "Parameters.h"

#include <tcl.h>

#include <algorithm>
#include <utility>

#include "HostImpl.h"

namespace NHexmorHost {

// What the host's own parameters share: their table row, description, allowed values and
// group members, and, until attached, the command that made them.
class CHostParameter : public CCmdParameter {
 public:
  CHostParameter(CCommandParameters& maker, CParameterEntry entry, std::string description)
      : m_Entry(std::move(entry)), m_Description(std::move(description)), m_pMaker(&maker) {
    m_Entry.m_pParameter = this;
  }

  const CParameterEntry& Entry() const { return m_Entry; }

  void AddParameterToGroup(CCmdParameter* member) override {
    if (member != nullptr) {
      m_Group.emplace_back(member);
    }
  }
  void AddRadioSelection(const char* selection) override {
    m_Selections.push_back(Text(selection));
  }
  void WriteDescription(std::string& out) const override { out += m_Description; }
  int GetNumSelections() const override { return static_cast<int>(m_Selections.size()); }
  const char* GetSwitch() const override { return m_Entry.m_Switch.c_str(); }
  const char* GetSelection(int index) const override {
    if (index < 0 || index >= GetNumSelections()) {
      return nullptr;
    }
    return m_Selections[static_cast<std::size_t>(index)].c_str();
  }
  // Destroys the parameter and the members of its group.
  void Release() override { delete this; }

 protected:
  ~CHostParameter() override {
    if (m_pMaker != nullptr) {
      m_pMaker->Forget(this);
    }
  }

  // Whether `word` is one of the allowed values (any word when none were given).
  bool IsAllowed(const char* word) const {
    return m_Selections.empty() ||
           std::find(m_Selections.begin(), m_Selections.end(), word) != m_Selections.end();
  }

  CParameterEntry m_Entry;
  std::string m_Description;
  std::vector<std::string> m_Selections;
  std::vector<TParameterPtr> m_Group;

 private:
  friend class CCommandParameters;
  CCommandParameters* m_pMaker;  // the command that made it, until it is attached
};

namespace {

class CStringParameter final : public CHostParameter {
 public:
  CStringParameter(CCommandParameters& maker, const char* switchText, const char* name,
                   const char* description, bool bOptional, bool bRepeatable,
                   const char* defaultValue)
      : CHostParameter(maker,
                       {Text(switchText), Text(name), TParameterKind::eString, true, !bOptional,
                        bRepeatable, nullptr},
                       Text(description)),
        m_Default(Text(defaultValue)) {}

  // "?-switch name?" or "?name?"; without the question marks when it is required.
  void WriteParamUsage(std::string& out) const override {
    const std::string word = Words();
    out += m_Entry.m_bRequired ? word : "?" + word + "?";
  }
  // "  name - description (default: value)"
  void WriteUsage(std::string& out) const override {
    out += "  ";
    out += Words();
    out += " - " + m_Description;
    if (!m_Default.empty()) {
      out += " (default: " + m_Default + ")";
    }
  }
  int Size() const override { return 1; }
  const char* GetName() const override { return m_Entry.m_Name.c_str(); }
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

  // "-switch name", or "name" for a positional.
  std::string Words() const {
    return m_Entry.m_Switch.empty() ? m_Entry.m_Name : m_Entry.m_Switch + " " + m_Entry.m_Name;
  }

  std::string m_Default;
};

class CBooleanParameter final : public CHostParameter {
 public:
  CBooleanParameter(CCommandParameters& maker, const char* switchText, const char* description,
                    bool defaultValue, bool bHidden, bool bRequired)
      : CHostParameter(maker,
                       {Text(switchText), Text(switchText), TParameterKind::eBoolean, false,
                        bRequired, false, nullptr},
                       Text(description)),
        m_bDefault(defaultValue),
        m_bHidden(bHidden) {}

  // "?-switch?", or "-switch" when it is required.
  void WriteParamUsage(std::string& out) const override {
    out += m_Entry.m_bRequired ? m_Entry.m_Switch : "?" + m_Entry.m_Switch + "?";
  }
  // "  -switch - description (default: false)"
  void WriteUsage(std::string& out) const override {
    out += "  " + m_Entry.m_Switch + " - " + m_Description;
    out += m_bDefault ? " (default: true)" : " (default: false)";
  }
  bool IsHidden() const override { return m_bHidden; }
  int Size() const override { return 0; }
  const char* GetName() const override { return m_Entry.m_Switch.c_str(); }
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

}  // namespace

// ---- CCommandParameters ------------------------------------------------------------------------

CCommandParameters::~CCommandParameters() {
  // What was made here and never attached outlives the command with its holder; it must not
  // report back to a command that is gone.
  for (CHostParameter* parameter : m_Made) {
    parameter->m_pMaker = nullptr;
  }
}

CCmdParameter* CCommandParameters::NewString(const char* switchText, const char* name,
                                             const char* description, bool bOptional,
                                             bool bRepeatable, const char* defaultValue) {
  auto* parameter = new CStringParameter(*this, switchText, name, description, bOptional,
                                         bRepeatable, defaultValue);
  m_Made.push_back(parameter);
  return parameter;
}

CCmdParameter* CCommandParameters::NewBoolean(const char* switchText, const char* description,
                                              bool defaultValue, bool bHidden, bool bRequired) {
  auto* parameter =
      new CBooleanParameter(*this, switchText, description, defaultValue, bHidden, bRequired);
  m_Made.push_back(parameter);
  return parameter;
}

void CCommandParameters::Attach(CCmdParameter* parameter) {
  if (parameter == nullptr) {
    return;
  }
  CParameterEntry entry;
  auto made = std::find_if(m_Made.begin(), m_Made.end(), [parameter](CHostParameter* own) {
    return static_cast<CCmdParameter*>(own) == parameter;
  });
  if (made != m_Made.end()) {
    entry = (*made)->Entry();
    (*made)->m_pMaker = nullptr;
    m_Made.erase(made);
  } else {
    entry.m_Switch = Text(parameter->GetSwitch());
    entry.m_Name = Text(parameter->GetName());
    entry.m_bTakesValue = parameter->Size() > 0;
    entry.m_pParameter = parameter;
  }
  m_Attached.emplace_back(parameter);
  if (entry.IsPositional()) {
    m_Positional.push_back(m_Table.size());
  }
  m_Table.push_back(std::move(entry));
}

void CCommandParameters::Forget(const CHostParameter* parameter) {
  m_Made.erase(std::remove(m_Made.begin(), m_Made.end(), parameter), m_Made.end());
}

}  // namespace NHexmorHost

// ---- CAppCommand's parameters ------------------------------------------------------------------

CCmdParameter* CAppCommand::NewStringParameter(const char* switchText, const char* name,
                                               const char* description, bool bOptional,
                                               bool bRepeatable, const char* defaultValue) {
  return m_pImpl->m_Parameters.NewString(switchText, name, description, bOptional, bRepeatable,
                                         defaultValue);
}

CCmdParameter* CAppCommand::NewBooleanParameter(const char* switchText, const char* description,
                                                bool defaultValue, bool bHidden, bool bRequired) {
  return m_pImpl->m_Parameters.NewBoolean(switchText, description, defaultValue, bHidden,
                                          bRequired);
}

void CAppCommand::AddParameter(CCmdParameter* parameter) {
  m_pImpl->m_Parameters.Attach(parameter);
}

// ---- CCmdParameter defaults --------------------------------------------------------------------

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
