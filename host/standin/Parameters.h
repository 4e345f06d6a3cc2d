// The parameters of one app command as the host keeps them: the parameters themselves, owned by
// the command, and the plain table the argument parser reads, one row per parameter, filled
// once as each parameter is attached. Nothing outside host/standin includes this header.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Hexmor.h"

namespace NHexmorHost {

// Destroys a parameter the way its interface asks (Release); the deleter of TParameterPtr.
struct CReleaseParameter {
  void operator()(CCmdParameter* parameter) const { parameter->Release(); }
};
// One parameter and the duty to release it.
using TParameterPtr = std::unique_ptr<CCmdParameter, CReleaseParameter>;

// What a row was made from: one of the host's own string or boolean parameters, or a parameter
// of another kind (a class of the plug-in's own), which the host knows only by its interface.
enum class TParameterKind : unsigned char { eString, eBoolean, eOther };

// One row of a command's parameter table: everything the parser decides by, fixed when the
// parameter is attached.
//   a string switch  => {"-name", "name", eString, takes a value, optional, not repeatable}
//   a boolean switch => {"-debug", "-debug", eBoolean, no value, ...}
//   a positional     => {"", "directory", eString, takes a value, ...}
// A parameter of kind eOther is never required and never repeatable.
struct CParameterEntry {
  std::string m_Switch;  // "" for a positional parameter
  std::string m_Name;    // the name error texts give
  TParameterKind m_Kind = TParameterKind::eOther;
  bool m_bTakesValue = false;  // a switch followed by a word that is its value
  bool m_bRequired = false;
  bool m_bRepeatable = false;  // a positional that also takes the words past the last one
  const CCmdParameter* m_pParameter = nullptr;  // checks and reads a value (ParseValue)

  bool IsPositional() const { return m_Switch.empty(); }
};

class CHostParameter;

// The parameters of one command: those it made and has not yet been given back, those attached
// to it (owned), and their table.
class CCommandParameters {
 public:
  CCommandParameters() = default;
  // Releases every attached parameter. One made here and never attached stays its holder's.
  ~CCommandParameters();
  CCommandParameters(const CCommandParameters&) = delete;
  CCommandParameters& operator=(const CCommandParameters&) = delete;

  // A new string or boolean parameter, as CAppCommand's makers describe them; not yet
  // attached, and owned by the caller until it is (or until it goes into a group).
  CCmdParameter* NewString(const char* switchText, const char* name, const char* description,
                           bool bOptional, bool bRepeatable, const char* defaultValue);
  CCmdParameter* NewBoolean(const char* switchText, const char* description, bool defaultValue,
                            bool bHidden, bool bRequired);

  // Takes `parameter` over and adds its row to the table: made here => the row made with it
  // (required, repeatable as given); of another kind => a row read from its interface,
  // optional and single. A parameter made by another command's makers counts as one of
  // another kind here. Null is ignored.
  void Attach(CCmdParameter* parameter);

  // The attached parameters in the order attached (the usage text is written from them).
  const std::vector<TParameterPtr>& Attached() const { return m_Attached; }
  // The table, one row per attached parameter, in the same order.
  const std::vector<CParameterEntry>& Table() const { return m_Table; }
  // The rows of the positional parameters, in order: indices into Table().
  const std::vector<std::size_t>& Positional() const { return m_Positional; }

 private:
  friend class CHostParameter;
  // Drops `parameter` from the made-and-not-attached list (it is being destroyed).
  void Forget(const CHostParameter* parameter);

  std::vector<TParameterPtr> m_Attached;
  std::vector<CParameterEntry> m_Table;
  std::vector<std::size_t> m_Positional;
  // Made here and not attached: each knows this object, and leaves the list when destroyed.
  std::vector<CHostParameter*> m_Made;
};

}  // namespace NHexmorHost
