// The argument parser of app commands (the rules are in ArgumentParser.h) and CCmdArguments,
// the parsed arguments a handler reads.

#include "ArgumentParser.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "HostImpl.h"

namespace NHexmorHost {

// Walks the words once, filling arguments as it goes, then checks what was required. The first
// problem ends the parse with its reason in error, and arguments may by then hold the words before
// it, so a caller should use them only after true.
bool ParseArguments(const CCommandParameters& parameters, int objc, Tcl_Obj* const objv[],
                    CCmdArguments& arguments, std::string& error) {
  const std::vector<CParameterEntry>& table = parameters.Table();
  const std::vector<std::size_t>& positional = parameters.Positional();
  std::vector<bool> seen(table.size(), false);
  std::size_t positionalCount = 0;
  // Cleared by the first "--", after which a leading dash means nothing: "Probe -debug -- --"
  // yields one positional word, "--".
  bool bSwitches = true;
  // Word 0 is the command's own name.
  for (int i = 1; i < objc; ++i) {
    const char* word = Tcl_GetString(objv[i]);
    if (bSwitches && word[0] == '-') {
      if (std::strcmp(word, "--") == 0) {
        bSwitches = false;
        continue;
      }
      std::size_t row = 0;
      // Only the exact text matches, with no abbreviations. A lone "-" is looked up as a switch
      // too.
      while (row < table.size() &&
             (table[row].IsPositional() || table[row].m_Switch.compare(word) != 0)) {
        ++row;
      }
      if (row == table.size()) {
        error = "unknown switch \"" + std::string(word) + "\"";
        return false;
      }
      const CParameterEntry& entry = table[row];
      const char* value = nullptr;
      if (entry.m_bTakesValue) {
        if (i + 1 >= objc) {
          error = "missing value for switch \"" + std::string(word) + "\"";
          return false;
        }
        // The next word is taken whatever it looks like, so in "-name -debug" the value is
        // "-debug" and that switch is not set.
        value = Tcl_GetString(objv[++i]);
      }
      CCmdArgument argument;
      if (!entry.m_pParameter->ParseValue(value, argument)) {
        error = "bad value \"" + Text(value) + "\" for switch \"" + word + "\"";
        return false;
      }
      arguments.AddSwitchArg(entry.m_Switch.c_str(), argument);
      seen[row] = true;
      continue;
    }
    // A positional word: checked against its parameter when the command declares one.
    const CParameterEntry* entry = nullptr;
    // Words pair with declared positionals by place. Past the last one, a repeatable parameter
    // goes on checking: in "Modes fast slow bogus" its single entry rejects the third word.
    // Without one, entry stays null and the word is kept unchecked, as in "Mode fast bogus".
    if (positionalCount < positional.size()) {
      entry = &table[positional[positionalCount]];
    } else if (!positional.empty() && table[positional.back()].m_bRepeatable) {
      entry = &table[positional.back()];
    }
    CCmdArgument argument(objv[i]);
    if (entry != nullptr && !entry->m_pParameter->ParseValue(word, argument)) {
      error = "bad value \"" + std::string(word) + "\" for " + entry->m_Name;
      return false;
    }
    arguments.AddBlankSwitchArg(argument);
    ++positionalCount;
  }
  std::size_t required = 0;
  for (std::size_t row = 0; row < table.size(); ++row) {
    const CParameterEntry& entry = table[row];
    if (!entry.m_bRequired) {
      continue;
    }
    if (entry.IsPositional()) {
      // Compares counts, not places: for "Strict -must" required becomes 1 while positionalCount
      // is 0, so "file" is reported missing.
      if (++required > positionalCount) {
        error = "missing required argument \"" + entry.m_Name + "\"";
        return false;
      }
    } else if (!seen[row]) {
      error = "missing required switch \"" + entry.m_Switch + "\"";
      return false;
    }
  }
  return true;
}

}  // namespace NHexmorHost

// ---- CCmdArguments -----------------------------------------------------------------------------

struct CCmdArguments::CImpl {
  // Held by pointer, so an argument handed out stays at its address when the vector grows.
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

// The result belongs to this object and dies with it; an index past the end gives null.
CCmdArgument* CCmdArguments::GetBlankSwitchArg(unsigned index) const {
  return index < m_pImpl->m_Blank.size() ? m_pImpl->m_Blank[index].get() : nullptr;
}

CCmdArgument* CCmdArguments::Find(const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  // A repeated switch is stored each time, and the earliest one is found.
  for (auto& [switchText, argument] : m_pImpl->m_Switches) {
    if (switchText == name) {
      return argument.get();
    }
  }
  return nullptr;
}

void CCmdArguments::AddBlankSwitchArg(const char* word) {
  AddBlankSwitchArg(CCmdArgument(NHexmorHost::NewObjFromExternal(NHexmorHost::Text(word))));
}

// A null value stores a boolean 1, marking a switch that is merely present; an empty string still
// counts as a value.
void CCmdArguments::AddSwitchArg(const char* name, const char* value) {
  AddSwitchArg(name, CCmdArgument(value != nullptr
                                      ? NHexmorHost::NewObjFromExternal(NHexmorHost::Text(value))
                                      : Tcl_NewBooleanObj(1)));
}

void CCmdArguments::AddBlankSwitchArg(const CCmdArgument& argument) {
  m_pImpl->m_Blank.push_back(std::make_unique<CCmdArgument>(argument));
}

void CCmdArguments::AddSwitchArg(const char* name, const CCmdArgument& argument) {
  m_pImpl->m_Switches.emplace_back(NHexmorHost::Text(name),
                                   std::make_unique<CCmdArgument>(argument));
}
